// dippick on difference frames, 882 lags by 1378 frames (one second at 44.1
// kHz), bounds (20, 882), T = 0.1, and on 10 and 100 times the frames. Work:
// the bytes of the rows the search examines. Also the read-stream limits.
#include "bench.h"
#include "frames.h"
#include "reference/dippick.h"

#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <memory>

namespace {

// Bytes of the rows the search examines in each frame of the 1x matrix.
double examined_bytes(double t)
{
    const std::vector<double>& d = bench::difference_frames();
    double rows = 0;
    for (int32_t j = 0; j < bench::frame_count; j++) {
        const double* x = d.data() + size_t(bench::frame_lags) * size_t(j);
        double low = x[20];
        int64_t end = 882, k = 20;
        for (; k < end; k++) {
            if (x[k] < t && x[k] <= low) end = std::min<int64_t>(k + k / 2, 882);
            if (x[k] < low) low = x[k];
        }
        rows += double(k - 20);
    }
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
    const double bytes = examined_bytes(0.1);
    for (int32_t s : {1, 10, 100})
        bench::add_kernel({"dippick", "882x" + std::to_string(1378 * s) + ", B (20, 882), T 0.1", bytes * s, "GB/s",
                           s == 1 ? "read stream, L3" : "read stream, memory",
                           [s] {
                               bench::Inputs in;
                               in.add(bench::frames_matrix(s)).add(harness::row({20, 882})).add(harness::scalar(0.1));
                               return in;
                           },
                           [](bench::Inputs& in) {
                               static std::vector<double> out;
                               out.resize(in.n(0));
                               reference::dippick(in.pr(0), in.pr(1), out.data(), in.pr(2)[0], int32_t(in.m(0)),
                                                  int32_t(in.n(0)));
                           }});
    return true;
}();

} // namespace
