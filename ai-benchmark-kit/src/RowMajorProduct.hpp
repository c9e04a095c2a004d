#pragma once

#include <vector>

namespace AIBenchmarkKit {

/// C[m x n] = A[m x k] B[k x n], every matrix row-major with the given leading
/// dimensions, on the calling thread only and without a lock or a system call:
/// many threads of one team call it at once, and a thread that waited on a lock
/// shared with its team (as OpenBLAS's buffer allocation is, in every product it
/// runs on one thread) gave its processor to whatever else was runnable, niced
/// work included, for a whole scheduler tick. Each element is the sum over k in
/// order, one fused multiply-add at a time where the processor has them, so a
/// product cut into ranges of rows or columns gives the same bits as in one piece.
void multiplyRowMajor(int m, int n, int k, const float* a, int lda, const float* b, int ldb, float* c,
                      int ldc);

/// The vector widths (floats) of the copies this processor can run, widest first:
/// multiplyRowMajor runs the first. The others are there for the processors
/// without the wider vectors, and for the tests to check them on this one.
std::vector<int> rowMajorProductLaneWidths();

/// multiplyRowMajor on the copy of `lanes` floats (one of rowMajorProductLaneWidths()).
void multiplyRowMajorOnLanes(int lanes, int m, int n, int k, const float* a, int lda, const float* b, int ldb,
                             float* c, int ldc);

}  // namespace AIBenchmarkKit
