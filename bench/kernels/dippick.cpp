// dippick on difference frames, 882 lags by 1378 frames (one second at 44.1
// kHz), bounds (20, 882), T = 0.1, and on 10 and 100 times the frames. Work:
// the bytes of the rows the search examines. Also the read-stream limits and,
// the bound of each size, a read of exactly the rows the search examines.
#include "bench.h"
#include "frames.h"
#include "reference/dippick.h"

#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <memory>

namespace {

// One past the last row the search examines in each frame of the 1x matrix.
std::vector<int32_t> examined_ends(double t)
{
    const std::vector<double>& d = bench::difference_frames();
    std::vector<int32_t> ends(bench::frame_count);
    for (int32_t j = 0; j < bench::frame_count; j++) {
        const double* x = d.data() + size_t(bench::frame_lags) * size_t(j);
        double low = x[20];
        int64_t end = 882, k = 20;
        for (; k < end; k++) {
            if (x[k] < t && x[k] <= low) end = std::min<int64_t>(k + k / 2, 882);
            if (x[k] < low) low = x[k];
        }
        ends[j] = int32_t(k);
    }
    return ends;
}

// Bytes of the rows the search examines in each frame of the 1x matrix.
double examined_bytes(const std::vector<int32_t>& ends)
{
    double rows = 0;
    for (int32_t e : ends) rows += double(e - 20);
    return rows * 8;
}

// Reads n doubles, four lanes at a time, 4 vectors in flight.
__attribute__((target("avx2"))) double read_stream(const double* a, size_t n)
{
    __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
    for (size_t i = 0; i + 16 <= n; i += 16) {
        s0 = _mm256_or_pd(s0, _mm256_loadu_pd(a + i));
        s1 = _mm256_or_pd(s1, _mm256_loadu_pd(a + i + 4));
        s2 = _mm256_or_pd(s2, _mm256_loadu_pd(a + i + 8));
        s3 = _mm256_or_pd(s3, _mm256_loadu_pd(a + i + 12));
    }
    s0 = _mm256_or_pd(_mm256_or_pd(s0, s1), _mm256_or_pd(s2, s3));
    return _mm256_cvtsd_f64(s0);
}

// Reads rows 20 .. ends[j]-1 of every frame of an 882-row matrix of `frames`
// frames, four lanes at a time with 4 vectors in flight, fetching the same
// rows of the next frame ahead: the loads of the search and nothing else, so
// a bound for a search that reads only part of each frame and then moves to
// the next.
__attribute__((target("avx2"))) double read_examined(const double* d, size_t frames, const std::vector<int32_t>& ends)
{
    __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
    for (size_t j = 0; j < frames; j++) {
        const double* a = d + 882 * j;
        const int32_t e = ends[j % ends.size()];
        int32_t i = 20;
        for (; i + 16 <= e; i += 16) {
            if (j + 1 < frames) {
                _mm_prefetch(reinterpret_cast<const char*>(a + 882 + i), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(a + 882 + i + 8), _MM_HINT_T0);
            }
            s0 = _mm256_or_pd(s0, _mm256_loadu_pd(a + i));
            s1 = _mm256_or_pd(s1, _mm256_loadu_pd(a + i + 4));
            s2 = _mm256_or_pd(s2, _mm256_loadu_pd(a + i + 8));
            s3 = _mm256_or_pd(s3, _mm256_loadu_pd(a + i + 12));
        }
        for (; i + 4 <= e; i += 4) s0 = _mm256_or_pd(s0, _mm256_loadu_pd(a + i));
        for (; i < e; i++) s1 = _mm256_or_pd(s1, _mm256_broadcast_sd(a + i));
    }
    s0 = _mm256_or_pd(_mm256_or_pd(s0, s1), _mm256_or_pd(s2, s3));
    return _mm256_cvtsd_f64(s0);
}

void read_limit(const char* where, size_t n)
{
    bench::add_limit({std::string("read stream, ") + where, std::to_string(n * 8 >> 20) + " MB", double(n) * 8, "GB/s",
                      [n] {
                          auto a = std::make_shared<std::vector<double>>(n, 1.0);
                          return std::function<void()>(
                              [a, n] { benchmark::DoNotOptimize(read_stream(a->data(), n)); });
                      }});
}

const bool registered = [] {
    read_limit("L3", size_t(1) << 20);
    read_limit("memory", size_t(1) << 27);
    const std::vector<int32_t> ends = examined_ends(0.1);
    const double bytes = examined_bytes(ends);
    for (int32_t s : {1, 10, 100}) {
        const std::string size = "882x" + std::to_string(1378 * s);
        const std::string limit = "read of the examined rows, " + size;
        bench::add_limit({limit, "rows 20 .. end of each frame", bytes * s, "GB/s", [s, ends] {
                              auto a = std::make_shared<harness::Array>(bench::frames_matrix(s));
                              return std::function<void()>([a, s, ends] {
                                  benchmark::DoNotOptimize(
                                      read_examined(a->pr(), size_t(bench::frame_count) * size_t(s), ends));
                              });
                          }});
        bench::add_picker("dippick", s, bytes * s, limit, reference::dippick);
    }
    return true;
}();

} // namespace
