// dippick2 on difference frames, 882 lags by 1378 frames (one second at 44.1
// kHz), bounds (20, 882), T = 0.1, and on 10 and 100 times the frames. Work:
// the bytes of rows 20..881 of every frame, which the minimum pass reads.
#include "bench.h"
#include "frames.h"
#include "reference/dippick.h"

namespace {

const bool registered = [] {
    for (int32_t s : {1, 10, 100})
        bench::add_picker("dippick2", s, double(882 - 20) * 1378 * s * 8,
                          s == 1 ? "read stream, L3" : "read stream, memory", reference::dippick2);
    return true;
}();

} // namespace
