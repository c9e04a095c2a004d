/*
 * Holds the OpenCL C source of four kernels as strings: a tiled matrix product, a two-pass blur,
 * one gravity step, and one blended draw of a textured quad. The caller may round the global size
 * up to whole work groups, so the kernels leave work items beyond the real problem size without
 * output. The blur passes are chained through a buffer that the first writes and the second reads,
 * while the draw reads and rewrites its target in place, so these dispatches must run in order.
 */
#pragma once

// OpenCL C sources of the benchmark kernels, compiled on the device at run time.

namespace GpuBenchmarkKit::kernels {

// Each 4×4 group computes one 32×32 tile of C, and each item owns an 8×8 block of it: local item
// (3, 1) in group (0, 2) has row 2·32+1·8 = 72 and col 24. In every round the items together load
// one tile of A and one of B. The first barrier lets nobody read a half-loaded tile, and the
// second keeps the next round from overwriting a tile still being read. N must be a multiple of
// 32, since N / TILE_SIZE drops any remainder of the sum.
inline constexpr const char* matmul = R"CL(
#define TILE_SIZE 32
#define THREAD_TILE 8
__kernel __attribute__((reqd_work_group_size(4, 4, 1)))
void matmul_tiled(__global const float* A, __global const float* B, __global float* C, uint N) {
    __local float sA[TILE_SIZE][TILE_SIZE];
    __local float sB[TILE_SIZE][TILE_SIZE];
    const uint tx = get_local_id(0), ty = get_local_id(1);
    const uint row = get_group_id(1) * TILE_SIZE + ty * THREAD_TILE;
    const uint col = get_group_id(0) * TILE_SIZE + tx * THREAD_TILE;
    float acc[THREAD_TILE][THREAD_TILE];
    for (int i = 0; i < THREAD_TILE; ++i)
        for (int j = 0; j < THREAD_TILE; ++j) acc[i][j] = 0.0f;
    for (uint t = 0; t < N / TILE_SIZE; ++t) {
        for (int i = 0; i < THREAD_TILE; ++i)
            for (int j = 0; j < THREAD_TILE; ++j) {
                const uint ar = row + i, ac = t * TILE_SIZE + tx * THREAD_TILE + j;
                const uint br = t * TILE_SIZE + ty * THREAD_TILE + i, bc = col + j;
                sA[ty * THREAD_TILE + i][tx * THREAD_TILE + j] = (ar < N && ac < N) ? A[ar * N + ac] : 0.0f;
                sB[ty * THREAD_TILE + i][tx * THREAD_TILE + j] = (br < N && bc < N) ? B[br * N + bc] : 0.0f;
            }
        barrier(CLK_LOCAL_MEM_FENCE);
        for (int k = 0; k < TILE_SIZE; ++k)
            for (int i = 0; i < THREAD_TILE; ++i) {
                const float a = sA[ty * THREAD_TILE + i][k];
                for (int j = 0; j < THREAD_TILE; ++j) acc[i][j] += a * sB[k][tx * THREAD_TILE + j];
            }
        barrier(CLK_LOCAL_MEM_FENCE);
    }
    for (int i = 0; i < THREAD_TILE; ++i)
        for (int j = 0; j < THREAD_TILE; ++j)
            if (row + i < N && col + j < N) C[(row + i) * N + col + j] = acc[i][j];
}
)CL";

// Both passes use weights 1, 4, 6, 4, 1 over 16 and cut the sum to a whole number: a lone 255 at
// the centre gives 95.625, stored as 95. Bits 24 to 31 come out zero. Items 0 and 1 of each row or
// column also load the two halo pixels on both sides, clamped to the image. The barrier must be
// reached by the whole group, so items outside the image return only after it. blurH may skip rows
// below the image because no output row reads another row of its tile.
inline constexpr const char* blur = R"CL(
#define TILE_W 16
#define TILE_H 16
#define HALO 2
#define W0 (6.0f / 16.0f)
#define W1 (4.0f / 16.0f)
#define W2 (1.0f / 16.0f)

uint channel(uint p, uint shift) { return (p >> shift) & 0xFFu; }

uint blend5(uint a, uint b, uint c, uint d, uint e) {
    uint out = 0;
    for (uint shift = 0; shift <= 16; shift += 8) {
        const float sum = W2 * (float)channel(a, shift) + W1 * (float)channel(b, shift) +
                          W0 * (float)channel(c, shift) + W1 * (float)channel(d, shift) +
                          W2 * (float)channel(e, shift);
        out |= ((uint)sum) << shift;
    }
    return out;
}

__kernel __attribute__((reqd_work_group_size(TILE_W, TILE_H, 1)))
void blurH(__global const uint* src, __global uint* dst, uint width, uint height) {
    __local uint tile[TILE_H][TILE_W + 2 * HALO];
    const int lx = get_local_id(0), ly = get_local_id(1);
    const int x = get_global_id(0), y = get_global_id(1);
    const int start = get_group_id(0) * TILE_W;
    const int last = (int)width - 1;
    if (y < (int)height) {
        __global const uint* row = src + (size_t)y * width;
        tile[ly][lx + HALO] = row[min(x, last)];
        if (lx < HALO) {
            tile[ly][lx] = row[max(start - HALO + lx, 0)];
            tile[ly][TILE_W + HALO + lx] = row[min(start + TILE_W + lx, last)];
        }
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    if (x >= (int)width || y >= (int)height) return;
    dst[(size_t)y * width + x] =
        blend5(tile[ly][lx], tile[ly][lx + 1], tile[ly][lx + 2], tile[ly][lx + 3], tile[ly][lx + 4]);
}

__kernel __attribute__((reqd_work_group_size(TILE_W, TILE_H, 1)))
void blurV(__global const uint* src, __global uint* dst, uint width, uint height) {
    __local uint tile[TILE_H + 2 * HALO][TILE_W];
    const int lx = get_local_id(0), ly = get_local_id(1);
    const int x = get_global_id(0), y = get_global_id(1);
    const int start = get_group_id(1) * TILE_H;
    const int lastRow = (int)height - 1;
    const int column = min(x, (int)width - 1);
    // Rows past the image's end are filled with its last row, so the pixels of
    // the last rows see the clamped edge below them, as at the top.
    tile[ly + HALO][lx] = src[(size_t)min(y, lastRow) * width + column];
    if (ly < HALO) {
        tile[ly][lx] = src[(size_t)max(start - HALO + ly, 0) * width + column];
        tile[TILE_H + HALO + ly][lx] = src[(size_t)min(start + TILE_H + ly, lastRow) * width + column];
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    if (x >= (int)width || y >= (int)height) return;
    dst[(size_t)y * width + x] =
        blend5(tile[ly][lx], tile[ly + 1][lx], tile[ly + 2][lx], tile[ly + 3][lx], tile[ly + 4][lx]);
}
)CL";

// A body is x, y, z, mass, then velocity and a zero. The 0.01 added to the squared distance keeps
// the division finite for bodies at the same place. Velocity is updated first and the new velocity
// moves the position: with one unit mass at distance 1 the acceleration is about 0.985, so
// velocity gains about 0.000985. The in and out buffers must differ, otherwise some bodies would
// see positions that others have already moved.
inline constexpr const char* nbody = R"CL(
__kernel void nbody(__global const float8* in, __global float8* out, uint count) {
    const uint gid = get_global_id(0);
    if (gid >= count) return;
    const float8 self = in[gid];
    float3 position = self.s012;
    float3 acceleration = (float3)(0.0f);
    for (uint j = 0; j < count; ++j) {
        if (j == gid) continue;
        const float8 other = in[j];
        const float3 diff = other.s012 - position;
        const float distSq = dot(diff, diff) + 0.01f;
        const float invDist = 1.0f / sqrt(distSq);
        acceleration += diff * (invDist * invDist * invDist) * other.s3;
    }
    const float3 velocity = self.s456 + acceleration * 0.001f;
    position += velocity * 0.001f;
    out[gid] = (float8)(position, self.s3, velocity, 0.0f);
}
)CL";

// One draw of the full-target quad: every pixel takes the texture at the
// coordinate interpolated from the vertex buffer's corners (filtered linearly,
// repeating) and blends it over the target, source over destination.
inline constexpr const char* texture = R"CL(
__constant sampler_t linearRepeat = CLK_NORMALIZED_COORDS_TRUE | CLK_ADDRESS_REPEAT | CLK_FILTER_LINEAR;

__kernel void fs_sample(read_only image2d_t source, __global uchar4* target, __global const float* vertices,
                        uint width, uint height) {
    const uint px = get_global_id(0), py = get_global_id(1);
    if (px >= width || py >= height) return;
    // Vertex 0 is the lower-left corner, vertex 5 the upper-right one.
    const float x0 = vertices[0], y0 = vertices[1], u0 = vertices[2], v0 = vertices[3];
    const float x1 = vertices[20], y1 = vertices[21], u1 = vertices[22], v1 = vertices[23];
    const float ndcX = ((float)px + 0.5f) / (float)width * 2.0f - 1.0f;
    const float ndcY = 1.0f - ((float)py + 0.5f) / (float)height * 2.0f;
    const float u = u0 + (ndcX - x0) / (x1 - x0) * (u1 - u0);
    const float v = v0 + (ndcY - y0) / (y1 - y0) * (v1 - v0);
    const float4 src = read_imagef(source, linearRepeat, (float2)(u, v));
    const size_t index = (size_t)py * width + px;
    const float4 dst = convert_float4(target[index]) / 255.0f;
    const float4 out = src * src.w + dst * (1.0f - src.w);
    target[index] = convert_uchar4_sat_rte(out * 255.0f);
}
)CL";

}  // namespace GpuBenchmarkKit::kernels
