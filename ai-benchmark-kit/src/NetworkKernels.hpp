#pragma once

namespace AIBenchmarkKit {

/// OpenCL C of the networks' layers. Weights stay half precision on the device
/// and are widened by vload_half, which needs no half-arithmetic extension; all
/// sums are single precision. Activation codes: 0 none, 1 ReLU6, 2 GELU.
inline constexpr const char* networkKernelSource = R"CLC(
#define TILE 16

float activate(float v, int act) {
    if (act == 1) return clamp(v, 0.0f, 6.0f);
    if (act == 2) {
        float inner = 0.7978845608f * (v + 0.044715f * v * v * v);
        return 0.5f * v * (1.0f + tanh(inner));
    }
    return v;
}

/* C[M, N] = act(A[M, K] B[K, N] + bias[M]); A and bias half. */
__kernel void dense_half(__global const half* A, __global const half* bias, __global const float* B,
                         __global float* C, int M, int N, int K, int act) {
    __local float As[TILE][TILE];
    __local float Bs[TILE][TILE];
    const int col = get_global_id(0), row = get_global_id(1);
    const int lc = get_local_id(0), lr = get_local_id(1);
    float acc = 0.0f;
    for (int k0 = 0; k0 < K; k0 += TILE) {
        const int ak = k0 + lc, bk = k0 + lr;
        As[lr][lc] = (row < M && ak < K) ? vload_half(row * K + ak, A) : 0.0f;
        Bs[lr][lc] = (bk < K && col < N) ? B[bk * N + col] : 0.0f;
        barrier(CLK_LOCAL_MEM_FENCE);
        for (int k = 0; k < TILE; ++k) acc += As[lr][k] * Bs[k][lc];
        barrier(CLK_LOCAL_MEM_FENCE);
    }
    if (row < M && col < N) C[row * N + col] = activate(acc + vload_half(row, bias), act);
}

/* C[M, N] = alpha op(A)[M, K] op(B)[K, N], single precision, with offsets and
   leading dimensions; op transposes when its flag is set. */
__kernel void gemm_float(__global const float* A, int aOffset, int lda, int transA,
                         __global const float* B, int bOffset, int ldb, int transB,
                         __global float* C, int cOffset, int ldc, int M, int N, int K, float alpha) {
    __local float As[TILE][TILE];
    __local float Bs[TILE][TILE];
    const int col = get_global_id(0), row = get_global_id(1);
    const int lc = get_local_id(0), lr = get_local_id(1);
    float acc = 0.0f;
    for (int k0 = 0; k0 < K; k0 += TILE) {
        const int ak = k0 + lc, bk = k0 + lr;
        float a = 0.0f, b = 0.0f;
        if (row < M && ak < K) a = transA ? A[aOffset + ak * lda + row] : A[aOffset + row * lda + ak];
        if (bk < K && col < N) b = transB ? B[bOffset + col * ldb + bk] : B[bOffset + bk * ldb + col];
        As[lr][lc] = a;
        Bs[lr][lc] = b;
        barrier(CLK_LOCAL_MEM_FENCE);
        for (int k = 0; k < TILE; ++k) acc += As[lr][k] * Bs[k][lc];
        barrier(CLK_LOCAL_MEM_FENCE);
    }
    if (row < M && col < N) C[cOffset + row * ldc + col] = alpha * acc;
}

/* Full 3x3 convolution, padding 1, channel-major; weights OIHW in half. */
__kernel void conv3x3_half(__global const float* x, __global const half* w, __global const half* bias,
                           __global float* y, int channels, int side, int outSide, int stride, int act) {
    const int ox = get_global_id(0), oy = get_global_id(1), f = get_global_id(2);
    float sum = vload_half(f, bias);
    for (int c = 0; c < channels; ++c)
        for (int ky = 0; ky < 3; ++ky) {
            const int iy = oy * stride - 1 + ky;
            if (iy < 0 || iy >= side) continue;
            for (int kx = 0; kx < 3; ++kx) {
                const int ix = ox * stride - 1 + kx;
                if (ix < 0 || ix >= side) continue;
                sum += vload_half(((f * channels + c) * 3 + ky) * 3 + kx, w) * x[(c * side + iy) * side + ix];
            }
        }
    y[(f * outSide + oy) * outSide + ox] = activate(sum, act);
}

/* Depthwise 3x3 convolution, padding 1, then ReLU6. */
__kernel void depthwise3x3(__global const float* x, __global const half* w, __global const half* bias,
                           __global float* y, int side, int outSide, int stride) {
    const int ox = get_global_id(0), oy = get_global_id(1), c = get_global_id(2);
    float sum = vload_half(c, bias);
    for (int ky = 0; ky < 3; ++ky) {
        const int iy = oy * stride - 1 + ky;
        if (iy < 0 || iy >= side) continue;
        for (int kx = 0; kx < 3; ++kx) {
            const int ix = ox * stride - 1 + kx;
            if (ix < 0 || ix >= side) continue;
            sum += vload_half(c * 9 + ky * 3 + kx, w) * x[(c * side + iy) * side + ix];
        }
    }
    y[(c * outSide + oy) * outSide + ox] = activate(sum, 1);
}

__kernel void add_into(__global float* y, __global const float* x) {
    const int i = get_global_id(0);
    y[i] += x[i];
}

/* y[r] = mean of row r of x (n values). */
__kernel void average_rows(__global const float* x, __global float* y, int n) {
    const int r = get_global_id(0);
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) sum += x[r * n + i];
    y[r] = sum / (float)n;
}

__kernel void softmax_rows(__global float* s, int width) {
    __global float* row = s + get_global_id(0) * width;
    float maximum = row[0];
    for (int i = 1; i < width; ++i) maximum = fmax(maximum, row[i]);
    float sum = 0.0f;
    for (int i = 0; i < width; ++i) {
        row[i] = exp(row[i] - maximum);
        sum += row[i];
    }
    const float scale = 1.0f / fmax(sum, 1e-8f);
    for (int i = 0; i < width; ++i) row[i] *= scale;
}

/* x = norm(x + y) over the features of token t (feature-major, `tokens` columns). */
__kernel void add_norm(__global float* x, __global const float* y, __global const half* gain,
                       __global const half* bias, int tokens, int width, float epsilon) {
    const int t = get_global_id(0);
    float mean = 0.0f;
    for (int f = 0; f < width; ++f) {
        const float v = x[f * tokens + t] + y[f * tokens + t];
        x[f * tokens + t] = v;
        mean += v;
    }
    mean /= (float)width;
    float variance = 0.0f;
    for (int f = 0; f < width; ++f) {
        const float centred = x[f * tokens + t] - mean;
        variance += centred * centred;
    }
    variance /= (float)width;
    const float inverse = 1.0f / sqrt(variance + epsilon);
    for (int f = 0; f < width; ++f)
        x[f * tokens + t] = (x[f * tokens + t] - mean) * inverse * vload_half(f, gain) + vload_half(f, bias);
}
)CLC";

}  // namespace AIBenchmarkKit
