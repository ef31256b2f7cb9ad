// Every module on inputs that are views into one buffer and overlap in part,
// as Octave's column slices, x(:) and reshape do: each call gives what it
// gives on separate copies of the same values, and changes nothing outside
// the array it writes. The buffer's elements outside every view hold values
// that would show in a result if read, and one view ends at the buffer's
// end, so that a read past it leaves the allocation (seen by the sanitizer
// builds). fracsample's X and IDX, which may overlap the array written, have
// their own test beside its reference loop; lagsqdist's R may overlap
// nothing (its check table).
#include "testing.h"

#include <algorithm>

using namespace harness;
using namespace lagkit_test;

namespace {

const size_t alone = SIZE_MAX;

// One input: m-by-n at element `at` of the buffer, or (at == alone) an array
// of its own holding `values`.
struct Piece {
    size_t at, m, n;
    std::vector<double> values = {};
};

struct Case {
    const char* what;
    std::string module;
    int nlhs;
    std::vector<double> buffer;
    std::vector<Piece> in;
    int written; // the input written in place, -1 for none
};

const double far = 1e300;

std::vector<Case> cases()
{
    return {
        {"lagsqdist: Y over the end of X, LAGS and N inside both", "lagsqdist", 0,
         {far, 1, 0, 2, 1, 5, 3, 2, 2, 7, 1, 4, 9, 2, 6},
         {{1, 10, 1}, {5, 10, 1}, {alone, 2, 2}, {2, 2, 2}, {3, 1, 1}}, 2},
        {"meanratio: a 3-by-2 view ending the buffer", "meanratio", 0, {NaN, 7, 5, 2, 4, 0, 3, 1},
         {{2, 3, 2}}, 0},
        {"boxtotal: N beside X", "boxtotal", 0, {far, 2.5, 1, 2, 3, 4, 5, 6, 7, 8}, {{2, 4, 2}, {1, 1, 1}}, 0},
        {"boxtotal: N an element of X, read before X is written", "boxtotal", 0, {far, 1, 2, 3, 4, 5, 6, 7, 8},
         {{1, 4, 2}, {2, 1, 1}}, 0},
        {"multibox: SMOOTH and NPASSES inside X, a fourth input beside", "multibox", 1, {far, 3, 6, 9, 2, 4, 2},
         {{1, 3, 2}, {4, 1, 1}, {6, 1, 1}, {0, 1, 1}}, -1},
        {"dippick: B inside D, T ending the buffer", "dippick", 1, {far, 1, 3, 0.2, 0.9, 0.1, 0.3, 0.05, 0.4},
         {{1, 4, 2}, {1, 2, 1}, {8, 1, 1}}, -1},
        {"dippick2: B and T inside D", "dippick2", 1, {far, 1, 3, 0.2, 0.9, 0.1, 0.3, 0.05, 0.4},
         {{1, 4, 2}, {1, 2, 1}, {5, 1, 1}}, -1},
        {"vertexfit: both outputs of a view ending the buffer", "vertexfit", 2, {far, 3, 1, 2, 5, 4, 6, 2, 3},
         {{1, 4, 2}}, -1},
        {"spanlow: INTERVAL over the end of X", "spanlow", 1, {far, 5, 1, 4, 2, 1, 3, 0.5, 2, 1},
         {{1, 1, 6}, {4, 1, 6}}, -1},
    };
}

std::vector<double> slice(const std::vector<double>& v, size_t at, size_t count)
{
    return std::vector<double>(v.begin() + static_cast<ptrdiff_t>(at), v.begin() + static_cast<ptrdiff_t>(at + count));
}

TEST(SharedStorage, ViewsOverlappingInPartActAsSeparateCopies)
{
    const std::vector<std::string> built = module_names();
    for (const Case& c : cases()) {
        if (std::find(built.begin(), built.end(), c.module) == built.end()) continue;
        Array all = col(c.buffer);
        std::vector<Array> views, apart;
        std::vector<const mxArray*> on_views, on_apart;
        for (const Piece& p : c.in) {
            const std::vector<double> values = p.at == alone ? p.values : slice(c.buffer, p.at, p.m * p.n);
            views.push_back(p.at == alone ? dbl(p.m, p.n, values) : view(all, p.at, p.m, p.n));
            apart.push_back(dbl(p.m, p.n, values));
            on_views.push_back(views.back().get());
            on_apart.push_back(apart.back().get());
        }
        Result shared_call = call(c.module, c.nlhs, on_views);
        Result apart_call = call(c.module, c.nlhs, on_apart);
        ASSERT_FALSE(shared_call.failed) << c.what << ": " << shared_call.error;
        ASSERT_FALSE(apart_call.failed) << c.what << ": " << apart_call.error;

        ASSERT_EQ(shared_call.out.size(), apart_call.out.size());
        for (size_t i = 0; i < shared_call.out.size(); i++) {
            ASSERT_EQ(bool(shared_call.out[i]), bool(apart_call.out[i])) << c.what << ", slot " << i;
            if (shared_call.out[i]) {
                EXPECT_BITS(shared_call.out[i].values(), apart_call.out[i].values()) << c.what;
            }
        }
        // The buffer: unchanged but for the array written, which holds what
        // the separate copy holds.
        std::vector<double> want = c.buffer;
        if (c.written >= 0) {
            const Piece& w = c.in[static_cast<size_t>(c.written)];
            const std::vector<double> got = apart[static_cast<size_t>(c.written)].values();
            if (w.at == alone) {
                EXPECT_BITS(views[static_cast<size_t>(c.written)].values(), got) << c.what;
            } else {
                std::copy(got.begin(), got.end(), want.begin() + static_cast<ptrdiff_t>(w.at));
            }
        }
        EXPECT_BITS(all.values(), want) << c.what;
    }
}

} // namespace
