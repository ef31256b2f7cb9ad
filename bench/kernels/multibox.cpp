// multibox on one second of audio at 44.1 kHz, SMOOTH 32, with 1, 2 and 4
// passes, full and trimmed, and at 10 and 100 times the samples. Work is
// counted in pass steps (one subtraction, one addition and one division
// each): NPASSES * (M + NPASSES*(SMOOTH-1)) per column. The call includes the
// scratch blocks and the output, as a user's call does.
#include "bench.h"
#include "reference/multibox.h"

namespace {

bench::Inputs inputs(int32_t m, int32_t s, int32_t p, bool trimmed)
{
    bench::Inputs in;
    in.add(harness::col(bench::audio(size_t(m)))).add(harness::scalar(s)).add(harness::scalar(p));
    if (trimmed) in.add(harness::scalar(1));
    return in;
}

void reference_call(bench::Inputs& in)
{
    const int32_t m = int32_t(in.m(0)), q = int32_t(in.n(0));
    const int32_t s = int32_t(in.pr(1)[0]), p = int32_t(in.pr(2)[0]);
    const bool trimmed = in.in.size() == 4;
    std::vector<double> out(size_t(trimmed ? m : m + p * (s - 1)) * size_t(q));
    reference::multibox(in.pr(0), s, p, out.data(), m, q, trimmed);
}

void add(int32_t m, int32_t p, bool trimmed)
{
    const int32_t s = 32;
    const double steps = double(p) * (m + p * (s - 1));
    bench::add_kernel({"multibox", "SMOOTH=32, NPASSES=" + std::to_string(p) + (trimmed ? ", trimmed" : ", full") +
                           ", X " + std::to_string(m) + "x1",
                       steps, "steps/ns", p == 1 ? "dependent add" : "AVX2 division",
                       [=] { return inputs(m, s, p, trimmed); }, reference_call});
}

const bool registered = [] {
    for (int32_t p : {1, 2, 4})
        for (bool trimmed : {false, true}) add(44100, p, trimmed);
    for (int32_t p : {1, 4})
        for (int32_t s : {10, 100}) add(44100 * s, p, false);
    return true;
}();

} // namespace
