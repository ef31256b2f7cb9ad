// fracsample with 44100 samples and 44100 random positions (inside, and a
// little beyond both ends), and with 10 and 100 times both. Work: positions
// replaced. Also the load limit of that pattern: per position one sequential
// load, two random loads of neighbouring samples and one store.
#include "bench.h"
#include "reference/fracsample.h"

#include <immintrin.h>

#include <memory>
#include <random>

namespace {

std::vector<double> random_positions(size_t k, size_t m)
{
    std::mt19937 g{static_cast<uint32_t>(k)};
    std::uniform_real_distribution<double> u(-2.0, double(m) + 1.0);
    std::vector<double> p(k);
    for (double& v : p) v = u(g);
    return p;
}

// out[i] = x[a] + x[a + 1] with a = (int) p[i], p inside 0 .. m-2: both
// samples of a position in one 16-byte load, four positions at a time.
__attribute__((target("avx2"))) void pair_loads(const double* x, const double* p, double* out, size_t k)
{
    for (size_t i = 0; i + 4 <= k; i += 4) {
        const __m128i a = _mm256_cvttpd_epi32(_mm256_loadu_pd(p + i));
        const __m256d p02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(x + _mm_cvtsi128_si32(a))),
                                                 _mm_loadu_pd(x + _mm_extract_epi32(a, 2)), 1);
        const __m256d p13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(x + _mm_extract_epi32(a, 1))),
                                                 _mm_loadu_pd(x + _mm_extract_epi32(a, 3)), 1);
        _mm256_storeu_pd(out + i, _mm256_add_pd(_mm256_unpacklo_pd(p02, p13), _mm256_unpackhi_pd(p02, p13)));
    }
}

const bool registered = [] {
    for (int32_t s : {1, 10, 100}) {
        const size_t n = size_t(44100) * size_t(s);
        const std::string limit = "two random loads, " + std::to_string(n) + " samples";
        bench::add_limit({limit, std::to_string(n) + " positions", double(n), "elements/ns", [n] {
                              auto x = std::make_shared<std::vector<double>>(bench::audio(n));
                              auto p = std::make_shared<std::vector<double>>(random_positions(n, n - 2));
                              for (double& v : *p) v = std::fabs(v) < double(n - 2) ? std::fabs(v) : 0.0;
                              auto o = std::make_shared<std::vector<double>>(n);
                              return std::function<void()>([x, p, o, n] { pair_loads(x->data(), p->data(), o->data(), n); });
                          }});
        auto positions = std::make_shared<std::vector<double>>(random_positions(n, n));
        bench::add_kernel({"fracsample", std::to_string(n) + " samples, " + std::to_string(n) + " positions", double(n),
                           "elements/ns", limit,
                           [n, positions] {
                               bench::Inputs in;
                               in.add(harness::col(bench::audio(n))).add(harness::col(*positions));
                               return in;
                           },
                           [](bench::Inputs& in) {
                               reference::fracsample(in.pr(0), in.pr(1), int32_t(in.m(0)), int32_t(in.m(1)));
                           },
                           [positions](bench::Inputs& in) {
                               std::copy(positions->begin(), positions->end(), in.pr(1));
                           },
                           0});
    }
    return true;
}();

} // namespace
