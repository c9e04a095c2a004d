/*
 * Finds an OpenCL device, opens a context and a queue on it, and builds the programs, kernels and
 * buffers that live in that context. openDefault() comes first: it stores the context and device
 * that the other methods use. Failures come back as a null pointer or an empty optional, and each
 * new handle goes straight into its owning wrapper, so an early return releases it.
 */
#include "GpuBenchmarkKit/ComputeDevice.hpp"

#include <mutex>
#include <vector>

namespace GpuBenchmarkKit {

namespace {

// Asks each platform for a count, then for the devices. A platform with none of this type reports
// an error, which only moves the search on to the next one.
std::optional<cl_device_id> firstDevice(const std::vector<cl_platform_id>& platforms, cl_device_type type) {
    for (const auto platform : platforms) {
        cl_uint count = 0;
        if (clGetDeviceIDs(platform, type, 0, nullptr, &count) != CL_SUCCESS || count == 0) continue;
        std::vector<cl_device_id> devices(count);
        if (clGetDeviceIDs(platform, type, count, devices.data(), nullptr) != CL_SUCCESS) continue;
        for (const auto device : devices) {
            // Starts as false, so a device whose query fails counts as unavailable.
            cl_bool available = CL_FALSE;
            clGetDeviceInfo(device, CL_DEVICE_AVAILABLE, sizeof available, &available, nullptr);
            if (available) return device;
        }
    }
    return std::nullopt;
}

// The reported size includes the terminating null, so a seven-letter name arrives as eight
// characters and the loop trims it, along with padding spaces. A failed query gives an empty text.
std::string deviceText(cl_device_id device, cl_device_info what) {
    std::size_t size = 0;
    if (clGetDeviceInfo(device, what, 0, nullptr, &size) != CL_SUCCESS || size == 0) return {};
    std::string text(size, '\0');
    if (clGetDeviceInfo(device, what, size, text.data(), nullptr) != CL_SUCCESS) return {};
    while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
    return text;
}

// The type is a bit field and may carry further bits such as the default flag, hence the masks
// instead of equality. A failed query leaves 0, which ends as "Other".
std::string typeText(cl_device_id device) {
    cl_device_type type = 0;
    clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof type, &type, nullptr);
    if (type & CL_DEVICE_TYPE_GPU) return "GPU";
    if (type & CL_DEVICE_TYPE_CPU) return "CPU";
    if (type & CL_DEVICE_TYPE_ACCELERATOR) return "Accelerator";
    return "Other";
}

}  // namespace

std::shared_ptr<ComputeDevice> ComputeDevice::openDefault() {
    // The OpenCL loader and PoCL set up their platforms and devices on first use, and two
    // first uses at once read half-built device records; screens probe from pool threads.
    static std::mutex discovery;
    const std::lock_guard lock(discovery);
    cl_uint count = 0;
    if (clGetPlatformIDs(0, nullptr, &count) != CL_SUCCESS || count == 0) return nullptr;
    std::vector<cl_platform_id> platforms(count);
    if (clGetPlatformIDs(count, platforms.data(), nullptr) != CL_SUCCESS) return nullptr;

    auto device = firstDevice(platforms, CL_DEVICE_TYPE_GPU);
    // Tried only after every platform was searched for a graphics device, so one on the second
    // platform wins over a processor on the first.
    if (!device) device = firstDevice(platforms, CL_DEVICE_TYPE_CPU);
    if (!device) return nullptr;

    cl_int error = CL_SUCCESS;
    ClContext context(clCreateContext(nullptr, 1, &*device, nullptr, nullptr, &error));
    if (error != CL_SUCCESS || !context) return nullptr;
    ClQueue queue(clCreateCommandQueue(context.get(), *device, 0, &error));
    if (error != CL_SUCCESS || !queue) return nullptr;

    auto out = std::make_shared<ComputeDevice>();
    out->m_device = *device;
    out->m_context = std::move(context);
    out->m_queue = std::move(queue);
    out->m_name = deviceText(*device, CL_DEVICE_NAME);
    out->m_type = typeText(*device);
    cl_bool images = CL_FALSE;
    clGetDeviceInfo(*device, CL_DEVICE_IMAGE_SUPPORT, sizeof images, &images, nullptr);
    out->m_images = images == CL_TRUE;
    return out;
}

std::optional<ClProgram> ComputeDevice::buildProgram(const char* source) const {
    cl_int error = CL_SUCCESS;
    ClProgram program(clCreateProgramWithSource(m_context.get(), 1, &source, nullptr, &error));
    if (error != CL_SUCCESS || !program) return std::nullopt;
    // Without a callback the build blocks until it is done, so the status is final here.
    if (clBuildProgram(program.get(), 1, &m_device, "", nullptr, nullptr) != CL_SUCCESS) return std::nullopt;
    return program;
}

std::optional<ComputeKernel> ComputeDevice::makeKernel(const ClProgram& program, const char* function) const {
    cl_int error = CL_SUCCESS;
    ClKernel kernel(clCreateKernel(program.get(), function, &error));
    if (error != CL_SUCCESS || !kernel) return std::nullopt;
    // The caller's wrapper and the new one each release the program once, so the second owner
    // needs its own reference.
    clRetainProgram(program.get());
    return ComputeKernel{ClProgram(program.get()), std::move(kernel)};
}

std::optional<ComputeKernel> ComputeDevice::makeKernel(const char* source, const char* function) const {
    auto program = buildProgram(source);
    if (!program) return std::nullopt;
    return makeKernel(*program, function);
}

ClMem ComputeDevice::makeBuffer(std::size_t bytes, const void* data) const {
    cl_int error = CL_SUCCESS;
    // OpenCL accepts a host pointer only together with a flag that uses it, so both depend on
    // `data`, which must hold at least `bytes` bytes.
    const cl_mem_flags flags = CL_MEM_READ_WRITE | (data ? CL_MEM_COPY_HOST_PTR : 0);
    ClMem buffer(clCreateBuffer(m_context.get(), flags, bytes, const_cast<void*>(data), &error));
    if (error != CL_SUCCESS) return nullptr;
    return buffer;
}

}  // namespace GpuBenchmarkKit
