// lagsqdist at the sizes of a one-second analysis at 44.1 kHz, and at 10 and
// 100 times the work (longer signals, more rows).
#include "bench.h"
#include "reference/lagsqdist.h"

#include <cstring>
#include <random>

namespace {

// X = Y = a signal of 44100*scale + 1024 samples, R mr-by-882; lag pairs
// (xl, yl) from lags().
bench::Inputs inputs(int32_t scale, int32_t mr, int32_t n, const std::vector<double>& lags)
{
    bench::Inputs in;
    const int32_t nr = int32_t(lags.size() / 2);
    harness::Array r = harness::dbl(size_t(mr), size_t(nr));
    std::memset(r.pr(), 0, sizeof(double) * size_t(mr) * size_t(nr)); // pages in before timing
    in.add(harness::col(bench::audio(size_t(44100) * scale + 1024))).again(0).add(std::move(r))
        .add(harness::dbl(2, size_t(nr), lags)).add(harness::scalar(n));
    return in;
}

std::vector<double> pairs_0_tau()
{
    std::vector<double> l;
    for (int t = 0; t < 882; t++) l.insert(l.end(), {0.0, double(t)});
    return l;
}

std::vector<double> random_pairs()
{
    std::mt19937 g(882);
    std::uniform_int_distribution<int> o(0, 881);
    std::vector<double> l;
    for (int t = 0; t < 882; t++) l.insert(l.end(), {double(o(g)), double(o(g))});
    return l;
}

void reference_call(bench::Inputs& in)
{
    reference::lagsqdist(in.pr(0), in.pr(1), in.pr(2), in.pr(3), int32_t(in.pr(4)[0]), int32_t(in.m(2)),
                         int32_t(in.n(2)));
}

void add(const std::string& size, int32_t scale, int32_t mr, int32_t n, std::vector<double> (*lags)(),
         const char* unit, const char* limit)
{
    const double terms = double(mr) * 882 * n;
    const bool bytes = std::string(unit) == "GB/s";
    // R is written in place, whole: nothing of it is read, so nothing is put
    // back between calls.
    bench::add_kernel({"lagsqdist", size, bytes ? terms * 8 : terms, unit, limit,
                       [=] { return inputs(scale, mr, n, lags()); }, reference_call, {}, 0});
}

const bool registered = [] {
    for (int32_t s : {1, 10, 100})
        add("N=32, (0,tau), R " + std::to_string(1378 * s) + "x882", s, 1378 * s, 32, pairs_0_tau, "terms/ns",
            "(x-y)^2 AVX2 broadcast");
    add("N=32, random lags, R 1378x882", 1, 1378, 32, random_pairs, "terms/ns", "(x-y)^2 AVX2 broadcast");
    // R of 100 times the work would take 31 GB.
    for (int32_t s : {1, 10})
        add("N=1, (0,tau), R " + std::to_string(44096 * s) + "x882", s, 44096 * s, 1, pairs_0_tau, "GB/s",
            "in-place stream, memory");
    return true;
}();

} // namespace
