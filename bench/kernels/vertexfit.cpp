// vertexfit on difference frames, 882 lags by 1378 frames (one second at
// 44.1 kHz), and on 10 times the frames (100 times would hold 3 GB). Work:
// the bytes of X and of both results. The module call and the reference
// both write into two results the host creates for the call. Also the stream
// limit of that pattern, one array read and two written, into arrays made
// beforehand and into new host results.
#include "bench.h"
#include "frames.h"
#include "reference/vertexfit.h"
#include "lkhost.h"

#include <immintrin.h>

#include <memory>

namespace {

// y = x and z = 0, four lanes at a time: one stream read, two written.
__attribute__((target("avx2"))) void read_one_write_two(const double* x, double* y, double* z, size_t n)
{
    const __m256d zero = _mm256_setzero_pd();
    for (size_t i = 0; i + 8 <= n; i += 8) {
        _mm256_storeu_pd(y + i, _mm256_loadu_pd(x + i));
        _mm256_storeu_pd(y + i + 4, _mm256_loadu_pd(x + i + 4));
        _mm256_storeu_pd(z + i, zero);
        _mm256_storeu_pd(z + i + 4, zero);
    }
}

const bool registered = [] {
    for (int32_t s : {1, 10}) {
        const size_t n = size_t(882) * 1378 * size_t(s);
        const std::string limit = "read 1, write 2 stream, " + std::to_string(n * 24 >> 20) + " MB";
        bench::add_limit({limit, std::to_string(n) + " elements", double(n) * 24, "GB/s", [n] {
                              auto a = std::make_shared<std::vector<double>>(3 * n, 1.0);
                              return std::function<void()>([a, n] {
                                  read_one_write_two(a->data(), a->data() + n, a->data() + 2 * n, n);
                              });
                          }});
        // The same stream into two results the host creates for the call and
        // releases after it, as it does for the module's: what the call can
        // reach at best, with the host's zero-filling (or, for results too
        // large to be reused, the first touch of fresh pages) included.
        const std::string fresh = "read 1, write 2 into new host results, " + std::to_string(n * 24 >> 20) + " MB";
        bench::add_limit({fresh, std::to_string(n) + " elements", double(n) * 24, "GB/s", [n] {
                              auto a = std::make_shared<std::vector<double>>(n, 1.0);
                              return std::function<void()>([a, n] {
                                  mxArray* y = lkh_create(lkh_double, 882, n / 882, 0);
                                  mxArray* z = lkh_create(lkh_double, 882, n / 882, 0);
                                  read_one_write_two(a->data(), static_cast<double*>(lkh_real(y)),
                                                     static_cast<double*>(lkh_real(z)), n);
                                  lkh_destroy(y);
                                  lkh_destroy(z);
                              });
                          }});
        bench::add_kernel({"vertexfit", "882x" + std::to_string(1378 * s), double(n) * 24, "GB/s", fresh,
                           [s] {
                               bench::Inputs in;
                               in.add(bench::frames_matrix(s));
                               return in;
                           },
                           [](bench::Inputs& in) {
                               mxArray* val = lkh_create(lkh_double, in.m(0), in.n(0), 0);
                               mxArray* off = lkh_create(lkh_double, in.m(0), in.n(0), 0);
                               reference::vertexfit(in.pr(0), int32_t(in.m(0)), int32_t(in.n(0)),
                                                    static_cast<double*>(lkh_real(val)),
                                                    static_cast<double*>(lkh_real(off)));
                               lkh_destroy(val);
                               lkh_destroy(off);
                           }});
    }
    return true;
}();

} // namespace
