#pragma once

#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace GpuBenchmarkKit {

template <typename Handle, cl_int (*Release)(Handle)>
struct ClRelease {
    void operator()(Handle handle) const { Release(handle); }
};
template <typename Handle, cl_int (*Release)(Handle)>
using ClHandle = std::unique_ptr<std::remove_pointer_t<Handle>, ClRelease<Handle, Release>>;

using ClContext = ClHandle<cl_context, clReleaseContext>;
using ClQueue = ClHandle<cl_command_queue, clReleaseCommandQueue>;
using ClMem = ClHandle<cl_mem, clReleaseMemObject>;
using ClProgram = ClHandle<cl_program, clReleaseProgram>;
using ClKernel = ClHandle<cl_kernel, clReleaseKernel>;
using ClEvent = ClHandle<cl_event, clReleaseEvent>;

/// A compiled kernel together with the program that holds it.
struct ComputeKernel {
    ClProgram program;
    ClKernel kernel;
    cl_kernel get() const { return kernel.get(); }
};

/// The OpenCL device the GPU benchmark runs on, with its context and its one
/// in-order command queue.
class ComputeDevice {
public:
    /// A graphics device of any platform first, else a processor device (PoCL),
    /// else none when no platform or device is installed.
    static std::shared_ptr<ComputeDevice> openDefault();

    cl_device_id device() const { return m_device; }
    cl_context context() const { return m_context.get(); }
    cl_command_queue queue() const { return m_queue.get(); }
    const std::string& name() const { return m_name; }
    /// "GPU", "CPU", "Accelerator" or "Other".
    const std::string& type() const { return m_type; }
    bool supportsImages() const { return m_images; }

    /// Compiles `source` and takes the kernel `function` from it; none on any
    /// failure (the build log is of no use to the benchmark and is dropped).
    std::optional<ComputeKernel> makeKernel(const char* source, const char* function) const;
    std::optional<ComputeKernel> makeKernel(const ClProgram& program, const char* function) const;
    std::optional<ClProgram> buildProgram(const char* source) const;

    /// A device buffer of `bytes`; when `data` is given it is copied in.
    ClMem makeBuffer(std::size_t bytes, const void* data = nullptr) const;

private:
    cl_device_id m_device = nullptr;
    ClContext m_context;
    ClQueue m_queue;
    std::string m_name;
    std::string m_type;
    bool m_images = false;
};

}  // namespace GpuBenchmarkKit
