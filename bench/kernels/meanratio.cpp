// meanratio on a lag-domain difference function of a one-second analysis at
// 44.1 kHz (882 lags by 1378 frames), and on 10 and 100 times the frames.
// Each row below row 0 takes two divisions: S / j, then c / (S / j).
#include "bench.h"
#include "reference/meanratio.h"

#include <cmath>

namespace {

// m-by-n of non-negative values with the shape of a difference function.
bench::Inputs inputs(int32_t m, int32_t n)
{
    const std::vector<double> a = bench::audio(size_t(m) + size_t(n));
    std::vector<double> v(size_t(m) * size_t(n));
    for (int32_t c = 0; c < n; c++)
        for (int32_t r = 0; r < m; r++) v[size_t(m) * c + r] = a[size_t(r) + c] * a[size_t(r) + c] + 1e-3 * r;
    bench::Inputs in;
    in.add(harness::dbl(size_t(m), size_t(n), v));
    return in;
}

// In place: X is put back before every call (untimed).
void reference_call(bench::Inputs& in)
{
    reference::meanratio(in.pr(0), int32_t(in.m(0)), int32_t(in.n(0)));
}

const bool registered = [] {
    for (int32_t s : {1, 10, 100}) {
        const int32_t m = 882, n = 1378 * s;
        bench::add_kernel({"meanratio", "X " + std::to_string(m) + "x" + std::to_string(n), 2.0 * (m - 1) * n,
                           "divisions/ns", "AVX2 division", [=] { return inputs(m, n); }, reference_call,
                           bench::restore_input(0), 0});
    }
    return true;
}();

} // namespace
