// spanlow on a row of audio, 44100 samples (one second at 44.1 kHz), every
// width 3, 200 or 4000, and on 10 and 100 times the samples. Work: elements.
// No machine limit binds it: its targets are ratios (to the plain scan, and
// of widths 200 and 4000 to width 3), so the table gives each wider row's
// time against width 3 of the same length.
#include "bench.h"
#include "reference/spanlow.h"

namespace {

void add(int32_t scale, double width)
{
    const size_t n = size_t(44100) * size_t(scale);
    const std::string row = "1x" + std::to_string(n);
    bench::add_kernel({"spanlow", row + ", width " + std::to_string(int(width)), double(n), "elements/ns",
                       width == 3 ? "" : "time of " + row + ", width 3",
                       [n, width] {
                           bench::Inputs in;
                           in.add(harness::row(bench::audio(n))).add(harness::row(std::vector<double>(n, width)));
                           return in;
                       },
                       [](bench::Inputs& in) {
                           static std::vector<double> out;
                           out.resize(in.n(0));
                           reference::spanlow(in.pr(0), in.pr(1), out.data(), int32_t(in.n(0)));
                       }});
}

const bool registered = [] {
    for (double w : {3.0, 200.0, 4000.0}) add(1, w);
    for (int32_t s : {10, 100}) {
        add(s, 3);
        add(s, 200);
    }
    add(10, 4000); // 100 times this would take the reference minutes
    return true;
}();

} // namespace
