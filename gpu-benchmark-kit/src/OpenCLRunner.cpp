/*
 * Runs four OpenCL workloads and turns the time each takes into a rate and a score. Every
 * measuring method follows the same path: generate seeded input, create buffers and kernels, run
 * an untimed warm-up, time the real sequence, optionally read the result back, and build the
 * sample. A setup step that fails ends the method with a zero sample instead of an exception. Each
 * sequence hands out the event of its last command, which the timing needs to tell success from
 * failure. Passes that feed each other carry no wait lists, so they depend on the queue running in
 * order.
 */
#include "OpenCLRunner.hpp"

#include <cmath>

#include "BenchmarkKit/BenchmarkPrimitives.hpp"
#include "BenchmarkKit/BenchmarkRandom.hpp"
#include "BenchmarkKit/ScoreMath.hpp"
#include "Kernels.hpp"

namespace GpuBenchmarkKit {

namespace {

// Fixed seeds give every sample the same input, so rates from different runs compare like with
// like. Changing one changes the data of its own workload alone.
constexpr std::uint64_t matrixSeed = BenchmarkKit::benchmarkSeed(0x1001);
constexpr std::uint64_t pixelSeed = BenchmarkKit::benchmarkSeed(0x1002);
constexpr std::uint64_t bodySeed = BenchmarkKit::benchmarkSeed(0x1003);
constexpr std::uint64_t textureSeed = BenchmarkKit::benchmarkSeed(0x1004);

// Whole-number division drops the remainder after the addition: 1000 with multiple 16 becomes 1015
// / 16 · 16 = 1008, while 1024 stays 1024. The multiple must not be zero.
std::size_t roundUp(std::size_t value, std::size_t multiple) { return (value + multiple - 1) / multiple * multiple; }

// The size passed on is that of T, so T must match the kernel's parameter exactly. That is why
// callers write cl_uint{n} and pass cl_mem variables. OpenCL copies the value during the call, so
// a temporary is fine.
template <typename T>
bool setArg(cl_kernel kernel, cl_uint index, const T& value) {
    return clSetKernelArg(kernel, index, sizeof(T), &value) == CL_SUCCESS;
}

// Enqueues without waiting. The global size is rounded up because the kernels demand or are given
// fixed group sizes, and the surplus items find themselves outside the problem and write nothing.
// When an event is requested, the caller must release it.
bool dispatch(cl_command_queue queue, cl_kernel kernel, std::size_t gx, std::size_t gy, std::size_t lx,
              std::size_t ly, cl_event* event = nullptr) {
    const std::size_t global[2] = {roundUp(gx, lx), roundUp(gy, ly)};
    const std::size_t local[2] = {lx, ly};
    return clEnqueueNDRangeKernel(queue, kernel, 2, nullptr, global, local, 0, nullptr, event) == CL_SUCCESS;
}

/// Times `encode` (which enqueues the measured work and hands back the event of
/// its last command) up to the completion of everything queued. Succeeds only
/// when every command was accepted and the last one ended complete; an error in
/// an earlier command of the in-order queue fails the ones after it.
struct Timing {
    bool succeeded = false;
    // Wall-clock seconds from before the first enqueue until the queue has drained. It is filled
    // in for failed work too, so check succeeded first.
    double elapsed = 0;
};

// A sequence that enqueues nothing hands back no event and therefore counts as failed, even though
// nothing went wrong on the device.
template <typename Encode>
Timing timeWork(cl_command_queue queue, Encode&& encode) {
    const double t0 = BenchmarkKit::monotonicSeconds();
    cl_event last = nullptr;
    const bool encoded = encode(&last);
    ClEvent event(last);
    // Waits even when encoding stopped halfway, so commands already accepted cannot run on into
    // the next measurement or outlive the buffers' use.
    const bool finished = clFinish(queue) == CL_SUCCESS;
    // Starts as an error code because CL_COMPLETE is 0: with a zero start, a failed query would
    // look like finished work.
    cl_int status = CL_INVALID_VALUE;
    if (event) clGetEventInfo(event.get(), CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof status, &status, nullptr);
    const double t1 = BenchmarkKit::monotonicSeconds();
    return {encoded && finished && event && status == CL_COMPLETE, t1 - t0};
}

/// The warm-up absorbs first-use costs; its outcome decides nothing.
template <typename Encode>
void warmUp(cl_command_queue queue, Encode&& encode) {
    cl_event last = nullptr;
    encode(&last);
    ClEvent event(last);
    // Without this wait, warm-up commands still in the queue would be counted in the timed
    // interval that follows.
    clFinish(queue);
}

// The read blocks, so the data is in place on return and the vector may be used or moved at once.
// The count is in elements of T and must fit within the buffer.
template <typename T>
bool readBack(cl_command_queue queue, cl_mem buffer, std::vector<T>& out, std::size_t count) {
    out.resize(count);
    return clEnqueueReadBuffer(queue, buffer, CL_TRUE, 0, count * sizeof(T), out.data(), 0, nullptr, nullptr) ==
           CL_SUCCESS;
}

}  // namespace

GPUWorkloadResult gpuSample(const char* name, GPUWorkloadCategory category, const char* unit, double reference,
                            double work, double elapsedSeconds, bool succeeded) {
    GPUWorkloadResult r;
    r.name = name;
    r.category = category;
    r.unit = unit;
    // A failed sample keeps its name, category and unit but leaves rate and score at their
    // defaults.
    if (!succeeded) return r;
    // The floor also catches a zero or negative interval, so the division below can give neither
    // infinity nor a negative rate.
    const double elapsed = elapsedSeconds <= 0.000001 ? 0.000001 : elapsedSeconds;
    r.raw = work / elapsed;
    r.score = BenchmarkKit::rateScore(r.raw, reference);
    return r;
}

// Each call restarts the generator, so two calls with the same count give identical values. Both
// input matrices are therefore equal.
void fillUniformFloats(float* out, std::size_t count) {
    BenchmarkKit::BenchmarkRandom random(matrixSeed);
    for (std::size_t i = 0; i < count; ++i) out[i] = random.nextFloat(-1.0f, 1.0f);
}

void fillRandomPixels(std::uint32_t* out, std::size_t count) {
    BenchmarkKit::BenchmarkRandom random(pixelSeed);
    for (std::size_t i = 0; i < count; ++i) {
        // The three draws are separate statements because the order of calls inside one expression
        // is not fixed, and a different order would change the image. Red 1, green 2 and blue 3
        // pack to 0x010203, with the top byte zero.
        const std::uint32_t r = random.nextBelow32(256);
        const std::uint32_t g = random.nextBelow32(256);
        const std::uint32_t b = random.nextBelow32(256);
        out[i] = (r << 16) | (g << 8) | b;
    }
}

std::vector<float> makeBodies(std::uint32_t count) {
    BenchmarkKit::BenchmarkRandom random(bodySeed);
    // The count is widened before the multiplication, since count · 8 would wrap in 32 bits from
    // 2^29 bodies on. The eight floats must keep the layout of the kernel's float8.
    std::vector<float> bodies(static_cast<std::size_t>(count) * 8);
    for (std::size_t i = 0; i < count; ++i) {
        float* body = &bodies[i * 8];
        for (int k = 0; k < 3; ++k) body[k] = random.nextFloat(-1.0f, 1.0f);
        body[3] = 1.0f;
        for (int k = 4; k < 7; ++k) body[k] = random.nextFloat(-0.01f, 0.01f);
        body[7] = 0.0f;
    }
    return bodies;
}

// Alpha is random like the colours, so the draws blend texels of varying transparency.
std::vector<std::uint32_t> makeTextureWords(std::size_t count) {
    BenchmarkKit::BenchmarkRandom random(textureSeed);
    std::vector<std::uint32_t> words(count);
    for (auto& word : words) word = static_cast<std::uint32_t>(random.next());
    return words;
}

// The device must not be null: the measuring methods use it without a check.
OpenCLRunner::OpenCLRunner(std::shared_ptr<ComputeDevice> device, GPUWorkloadSizes sizes)
    : m_device(std::move(device)), m_sizes(sizes) {}

GPUWorkloadResult OpenCLRunner::measureMatrixMultiply(GPUWorkloadOutput* output) const {
    const std::uint32_t n = m_sizes.matrixN;
    // Counts a multiply and an add for each of the n³ terms, in billions. With n = 1024 and 50
    // dispatches that is about 107.4, so 0.05 seconds would give about 2147 GFLOPS and a score of
    // 103. Starting with 2.0 keeps the whole product in floating point, where n³ cannot wrap.
    const double work = 2.0 * n * n * static_cast<double>(n) * m_sizes.matrixDispatches / 1e9;
    auto fail = [] {
        return gpuSample("GPU Matrix Multiply", GPUWorkloadCategory::compute, "GFLOPS", matrixReferenceRate, 0, 0,
                         false);
    };
    const std::size_t count = static_cast<std::size_t>(n) * n;
    std::vector<float> a(count), b(count);
    fillUniformFloats(a.data(), count);
    fillUniformFloats(b.data(), count);
    ClMem bufA = m_device->makeBuffer(count * sizeof(float), a.data());
    ClMem bufB = m_device->makeBuffer(count * sizeof(float), b.data());
    ClMem bufC = m_device->makeBuffer(count * sizeof(float));
    if (!bufA || !bufB || !bufC) return fail();
    auto kernel = m_device->makeKernel(kernels::matmul, "matmul_tiled");
    if (!kernel) return fail();
    cl_kernel k = kernel->get();
    cl_mem ma = bufA.get(), mb = bufB.get(), mc = bufC.get();
    if (!setArg(k, 0, ma) || !setArg(k, 1, mb) || !setArg(k, 2, mc) || !setArg(k, 3, cl_uint{n})) return fail();

    cl_command_queue queue = m_device->queue();
    // Builds a sequence of the given length, used for both warm-up and measurement. The length is
    // captured by value because the parameter is gone when the sequence runs. One work item covers
    // 8×8 elements, hence n / 8 in each direction: 128×128 items for n = 1024.
    auto encode = [&](int dispatches) {
        return [&, dispatches](cl_event* last) {
            for (int i = 0; i < dispatches; ++i)
                if (!dispatch(queue, k, n / 8, n / 8, 4, 4, i + 1 == dispatches ? last : nullptr)) return false;
            return true;
        };
    };
    warmUp(queue, encode(m_sizes.matrixWarmup));
    const Timing timing = timeWork(queue, encode(m_sizes.matrixDispatches));
    if (output && timing.succeeded) readBack(queue, mc, output->floats, count);
    return gpuSample("GPU Matrix Multiply", GPUWorkloadCategory::compute, "GFLOPS", matrixReferenceRate, work,
                     timing.elapsed, timing.succeeded);
}

GPUWorkloadResult OpenCLRunner::measureImageBlur(GPUWorkloadOutput* output) const {
    const std::uint32_t width = m_sizes.blurWidth, height = m_sizes.blurHeight;
    const std::size_t count = static_cast<std::size_t>(width) * height;
    // A pair counts as two passes over the image: 4096 · 4096 · 2 · 30 is about 1006.6 million
    // pixels.
    const double work = static_cast<double>(count) * 2 * m_sizes.blurPairs / 1e6;
    auto fail = [] {
        return gpuSample("GPU Image Blur", GPUWorkloadCategory::imageProcessing, "MPix/s", blurReferenceRate, 0, 0,
                         false);
    };
    std::vector<std::uint32_t> pixels(count);
    fillRandomPixels(pixels.data(), count);
    ClMem input = m_device->makeBuffer(count * 4, pixels.data());
    ClMem middle = m_device->makeBuffer(count * 4);
    ClMem result = m_device->makeBuffer(count * 4);
    if (!input || !middle || !result) return fail();
    auto program = m_device->buildProgram(kernels::blur);
    if (!program) return fail();
    auto horizontal = m_device->makeKernel(*program, "blurH");
    auto vertical = m_device->makeKernel(*program, "blurV");
    if (!horizontal || !vertical) return fail();
    cl_kernel kh = horizontal->get(), kv = vertical->get();
    cl_mem in = input.get(), mid = middle.get(), out = result.get();
    // The arguments stay the same for all pairs, so they are set once. The middle buffer is the
    // output of the first kernel and the input of the second.
    if (!setArg(kh, 0, in) || !setArg(kh, 1, mid) || !setArg(kh, 2, cl_uint{width}) ||
        !setArg(kh, 3, cl_uint{height}) || !setArg(kv, 0, mid) || !setArg(kv, 1, out) ||
        !setArg(kv, 2, cl_uint{width}) || !setArg(kv, 3, cl_uint{height}))
        return fail();

    cl_command_queue queue = m_device->queue();
    // Every pair starts again from the untouched input, so the final image is blurred once however
    // many pairs run.
    auto encode = [&](int pairs) {
        return [&, pairs](cl_event* last) {
            for (int i = 0; i < pairs; ++i) {
                if (!dispatch(queue, kh, width, height, 16, 16)) return false;
                if (!dispatch(queue, kv, width, height, 16, 16, i + 1 == pairs ? last : nullptr)) return false;
            }
            return true;
        };
    };
    warmUp(queue, encode(m_sizes.blurWarmupPairs));
    const Timing timing = timeWork(queue, encode(m_sizes.blurPairs));
    if (output && timing.succeeded) readBack(queue, out, output->words, count);
    return gpuSample("GPU Image Blur", GPUWorkloadCategory::imageProcessing, "MPix/s", blurReferenceRate, work,
                     timing.elapsed, timing.succeeded);
}

GPUWorkloadResult OpenCLRunner::measureNBody(GPUWorkloadOutput* output) const {
    const std::uint32_t count = m_sizes.bodies;
    // Counts all count² pairs, including each body with itself, which the kernel skips. For 32768
    // bodies and 20 steps this is about 21475 million.
    const double work = static_cast<double>(count) * count * m_sizes.nbodySteps / 1e6;
    auto fail = [] {
        return gpuSample("GPU N-Body Gravity", GPUWorkloadCategory::simulation, "M-int/s", nbodyReferenceRate, 0, 0,
                         false);
    };
    const std::vector<float> bodies = makeBodies(count);
    const std::size_t bytes = bodies.size() * sizeof(float);
    ClMem first = m_device->makeBuffer(bytes, bodies.data());
    ClMem second = m_device->makeBuffer(bytes);
    if (!first || !second) return fail();
    auto kernel = m_device->makeKernel(kernels::nbody, "nbody");
    if (!kernel) return fail();
    cl_kernel k = kernel->get();
    cl_mem buffers[2] = {first.get(), second.get()};

    cl_command_queue queue = m_device->queue();
    // Each step reads one buffer and writes the other; every sequence starts
    // from the initial bodies in the first buffer.
    auto encode = [&](int steps) {
        return [&, steps](cl_event* last) {
            for (int i = 0; i < steps; ++i) {
                // The buffers swap roles at each step, so the arguments are set anew. Steps
                // already enqueued keep the arguments they were enqueued with.
                if (!setArg(k, 0, buffers[i % 2]) || !setArg(k, 1, buffers[(i + 1) % 2]) ||
                    !setArg(k, 2, cl_uint{count}))
                    return false;
                if (!dispatch(queue, k, count, 1, 256, 1, i + 1 == steps ? last : nullptr)) return false;
            }
            return true;
        };
    };
    warmUp(queue, encode(m_sizes.nbodyWarmupSteps));
    // From its second step on the warm-up wrote into the first buffer: restore it.
    if (clEnqueueWriteBuffer(queue, first.get(), CL_TRUE, 0, bytes, bodies.data(), 0, nullptr, nullptr) != CL_SUCCESS)
        return fail();
    const Timing timing = timeWork(queue, encode(m_sizes.nbodySteps));
    // After s steps the newest bodies are in buffer s % 2: 20 steps end in the first buffer, 3
    // steps in the second.
    if (output && timing.succeeded) readBack(queue, buffers[m_sizes.nbodySteps % 2], output->floats, bodies.size());
    return gpuSample("GPU N-Body Gravity", GPUWorkloadCategory::simulation, "M-int/s", nbodyReferenceRate, work,
                     timing.elapsed, timing.succeeded);
}

GPUWorkloadResult OpenCLRunner::measureTextureSampling(GPUWorkloadOutput* output) const {
    const std::uint32_t size = m_sizes.textureSize;
    const std::size_t count = static_cast<std::size_t>(size) * size;
    const double work = static_cast<double>(count) * m_sizes.textureDraws / 1e6;
    auto fail = [] {
        return gpuSample("GPU Texture Sampling", GPUWorkloadCategory::rendering, "MPix/s", textureReferenceRate, 0, 0,
                         false);
    };
    if (!m_device->supportsImages()) return fail();
    const std::vector<std::uint32_t> words = makeTextureWords(count);
    const cl_image_format format{CL_RGBA, CL_UNORM_INT8};
    cl_image_desc desc{};
    desc.image_type = CL_MEM_OBJECT_IMAGE2D;
    desc.image_width = size;
    desc.image_height = size;
    // Bytes from one row to the next: four per texel with no padding, so 8192 for a size of 2048.
    desc.image_row_pitch = static_cast<std::size_t>(size) * 4;
    cl_int error = CL_SUCCESS;
    // Texels are little-endian words, so red is the lowest byte, as RGBA8 expects.
    ClMem source(clCreateImage(m_device->context(), CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, &format, &desc,
                               const_cast<std::uint32_t*>(words.data()), &error));
    if (error != CL_SUCCESS || !source) return fail();
    auto kernel = m_device->makeKernel(kernels::texture, "fs_sample");
    if (!kernel) return fail();
    ClMem target = m_device->makeBuffer(count * 4);
    // Two triangles as six vertices of x, y, u, v. The kernel reads only the first and the last,
    // at offsets 0 and 20, so those must stay opposite corners. Since v grows upwards, the top row
    // of the target shows the last row of the texture.
    static constexpr float quad[24] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, -1, 1, 0, 1, 1, -1, 1, 0, 1, 1, 1, 1};
    ClMem vertices = m_device->makeBuffer(sizeof quad, quad);
    if (!target || !vertices) return fail();
    cl_kernel k = kernel->get();
    cl_mem src = source.get(), dst = target.get(), vtx = vertices.get();
    if (!setArg(k, 0, src) || !setArg(k, 1, dst) || !setArg(k, 2, vtx) || !setArg(k, 3, cl_uint{size}) ||
        !setArg(k, 4, cl_uint{size}))
        return fail();

    cl_command_queue queue = m_device->queue();
    // One pass: the target is cleared to transparent black, then every draw
    // blends the sampled texture over it.
    auto encode = [&](int draws) {
        return [&, draws](cl_event* last) {
            const cl_uint zero = 0;
            // With no draws the fill is the last command and must carry the event, or the timing
            // would report a failure. OpenCL copies the pattern, so the local zero may go out of
            // scope.
            if (clEnqueueFillBuffer(queue, dst, &zero, sizeof zero, 0, count * 4, 0, nullptr,
                                    draws == 0 ? last : nullptr) != CL_SUCCESS)
                return false;
            for (int i = 0; i < draws; ++i)
                if (!dispatch(queue, k, size, size, 16, 16, i + 1 == draws ? last : nullptr)) return false;
            return true;
        };
    };
    warmUp(queue, encode(m_sizes.textureWarmupDraws));
    const Timing timing = timeWork(queue, encode(m_sizes.textureDraws));
    if (output && timing.succeeded) readBack(queue, dst, output->words, count);
    return gpuSample("GPU Texture Sampling", GPUWorkloadCategory::rendering, "MPix/s", textureReferenceRate, work,
                     timing.elapsed, timing.succeeded);
}

}  // namespace GpuBenchmarkKit

namespace GpuBenchmarkKit {

// Each call of the returned factory makes a fresh runner, shared by the four callbacks, so it
// lives as long as any of them. Nothing is measured until a callback is called. The names and
// categories here repeat those the measuring methods put in their samples and must stay equal to
// them.
GPUWorkloadFactory openCLWorkloads(std::shared_ptr<ComputeDevice> device, GPUWorkloadSizes sizes) {
    return [device = std::move(device), sizes] {
        auto runner = std::make_shared<const OpenCLRunner>(device, sizes);
        return std::vector<GPUWorkload>{
            {"GPU Matrix Multiply", GPUWorkloadCategory::compute, [runner] { return runner->measureMatrixMultiply(); }},
            {"GPU Image Blur", GPUWorkloadCategory::imageProcessing, [runner] { return runner->measureImageBlur(); }},
            {"GPU N-Body Gravity", GPUWorkloadCategory::simulation, [runner] { return runner->measureNBody(); }},
            {"GPU Texture Sampling", GPUWorkloadCategory::rendering,
             [runner] { return runner->measureTextureSampling(); }},
        };
    };
}

GPUDeviceInfo deviceInfo(const ComputeDevice& device) { return {device.name(), device.type()}; }

}  // namespace GpuBenchmarkKit
