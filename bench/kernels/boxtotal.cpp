// boxtotal on one second of audio at 44.1 kHz (one column, bound by its
// running-sum chain) and on 1378 frames of 882 samples side by side (bound
// by the in-place stream), with N = 32 and 32.5; each at 10 and 100 times the
// work (a longer column, more columns).
#include "bench.h"
#include "reference/boxtotal.h"

namespace {

bench::Inputs inputs(int32_t m, int32_t q, double n)
{
    bench::Inputs in;
    in.add(harness::dbl(size_t(m), size_t(q), bench::audio(size_t(m) * size_t(q)))).add(harness::scalar(n));
    return in;
}

// In place: X is put back before every call (untimed), so each call sums
// the same signal.
void reference_call(bench::Inputs& in)
{
    reference::boxtotal(in.pr(0), in.pr(1)[0], int32_t(in.m(0)), int32_t(in.n(0)));
}

void add(int32_t m, int32_t q, double n, bool bytes, const char* limit)
{
    char nt[16];
    std::snprintf(nt, sizeof nt, "%g", n);
    const double elements = double(m) * q;
    bench::add_kernel({"boxtotal", "N=" + std::string(nt) + ", X " + std::to_string(m) + "x" + std::to_string(q),
                       bytes ? elements * 8 : elements, bytes ? "GB/s" : "elements/ns", limit,
                       [=] { return inputs(m, q, n); }, reference_call, bench::restore_input(0), 0});
}

const bool registered = [] {
    for (int32_t s : {1, 10, 100}) add(44100 * s, 1, 32, false, "running-sum chain");
    for (double n : {32.0, 32.5})
        for (int32_t s : {1, 10, 100}) add(1378, 882 * s, n, true, s == 1 ? "in-place stream, L3" : "in-place stream, memory");
    return true;
}();

} // namespace
