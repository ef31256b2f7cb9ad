// dippick2 on difference frames, 882 lags by 1378 frames (one second at 44.1
// kHz), bounds (20, 882), T = 0.1, and on 10 and 100 times the frames. Work:
// the bytes of rows 20..881 of every frame, which the minimum pass reads.
#include "bench.h"
#include "frames.h"
#include "reference/dippick.h"

namespace {

const bool registered = [] {
    for (int32_t s : {1, 10, 100})
        bench::add_kernel({"dippick2", "882x" + std::to_string(1378 * s) + ", B (20, 882), T 0.1",
                           double(882 - 20) * 1378 * s * 8, "GB/s",
                           s == 1 ? "read stream, L3" : "read stream, memory",
                           [s] {
                               bench::Inputs in;
                               in.add(bench::frames_matrix(s)).add(harness::row({20, 882})).add(harness::scalar(0.1));
                               return in;
                           },
                           [](bench::Inputs& in) {
                               static std::vector<double> out;
                               out.resize(in.n(0));
                               reference::dippick2(in.pr(0), in.pr(1), out.data(), in.pr(2)[0], int32_t(in.m(0)),
                                                   int32_t(in.n(0)));
                           }});
    return true;
}();

} // namespace
