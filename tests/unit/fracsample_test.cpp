// fracsample on the stand-in host: every check in order with its message, the
// three segments, far and non-finite positions, and the in-place write.
#include "testing.h"

using namespace harness;
using namespace lagkit_test;

namespace {

// Module name given to expect_failure, run_in_place and call, so the tests in this namespace
// exercise the same module.
const std::string mod = "fracsample";
// 2^31, one more than INT32_MAX: the smallest count that a signed 32-bit int cannot hold.
const size_t big = size_t(1) << 31;
const std::vector<double> x3 = {10, 20, 40};

// Fixes the input order: X is input 0 and IDX is input 1. The run helper and the shared-storage
// test both pick IDX by that index.
Args pair(Array x, Array idx)
{
    Args a;
    a.add(std::move(x)).add(std::move(idx));
    return a;
}

// Each row holds a name, a builder for the arguments, the expected message and, where given, the
// printed text and the number of outputs requested. Rows that break two rules at once pin the
// order of the checks: input count, output count, types with X before IDX, sizes, shapes, then the
// two-sample minimum. Keep such rows when the checks are rearranged, since rows with a single
// fault pass in any order.
std::vector<CheckCase> checks()
{
    return {
        {"one input", [] { Args a; a.add(col(x3)); return a; }, "FRACSAMPLE takes 2 input arguments"},
        {"three inputs", [] { Args a = pair(col(x3), col({0.5})); a.add(col({1})); return a; },
         "FRACSAMPLE takes 2 input arguments", "", 1},
        {"no inputs", [] { return Args{}; }, "FRACSAMPLE takes 2 input arguments"},
        {"an output requested", [] { return pair(col(x3), col({0.5, 2.5})); },
         "FRACSAMPLE returns no output: IDX is changed in place", "", 1},
        {"two outputs and X int32: the outputs first", [] { return pair(of_class(lkh_int32, 3, 1), col({0.5})); },
         "FRACSAMPLE returns no output: IDX is changed in place", "", 2},
        {"X int32", [] { return pair(of_class(lkh_int32, 3, 1), col({0.5})); }, "FRACSAMPLE: X should be doubles"},
        {"X complex, IDX char: X first", [] { return pair(complex_dbl(3, 1, x3), of_class(lkh_char, 1, 1)); },
         "FRACSAMPLE: X should be doubles"},
        {"X sparse", [] { return pair(sparse(3, 1, 3), col({0.5})); }, "FRACSAMPLE: X should be doubles"},
        {"IDX complex", [] { return pair(col(x3), complex_dbl(2, 1, {0.5, 1})); }, "FRACSAMPLE: Y should be doubles"},
        {"IDX int16", [] { return pair(col(x3), of_class(lkh_int16, 2, 1)); }, "FRACSAMPLE: Y should be doubles"},
        {"IDX single, X a row", [] { return pair(row(x3), of_class(lkh_single, 2, 1)); },
         "FRACSAMPLE: Y should be doubles"},
        {"IDX logical reporting 2^31 rows: type first", [] { return pair(col(x3), reported(big, 1, lkh_logical)); },
         "FRACSAMPLE: Y should be doubles"},
        {"X reports 2^31 rows", [] { return pair(reported(big, 1), col({0.5})); }, "FRACSAMPLE: matrix too large"},
        {"IDX reports 2^31 rows", [] { return pair(col(x3), reported(big, 1)); }, "FRACSAMPLE: matrix too large"},
        {"IDX reports 2^32 + 1 columns", [] { return pair(col(x3), reported(1, past32(1))); },
         "FRACSAMPLE: matrix too large"},
        {"X a row", [] { return pair(row(x3), col({0.5})); }, "FRACSAMPLE: X and IDX should be column vectors"},
        {"IDX a row", [] { return pair(col(x3), row({0.5, 1})); }, "FRACSAMPLE: X and IDX should be column vectors"},
        {"X 3-by-2", [] { return pair(dbl(3, 2), col({0.5})); }, "FRACSAMPLE: X and IDX should be column vectors"},
        {"X 0-by-0", [] { return pair(dbl(0, 0), col({0.5})); }, "FRACSAMPLE: X and IDX should be column vectors"},
        {"IDX 0-by-0", [] { return pair(col(x3), dbl(0, 0)); }, "FRACSAMPLE: X and IDX should be column vectors"},
        {"IDX 2-by-0", [] { return pair(col(x3), dbl(2, 0)); }, "FRACSAMPLE: X and IDX should be column vectors"},
        {"X 1-by-1 and IDX a row: shapes first", [] { return pair(scalar(10), row({0.5, 1})); },
         "FRACSAMPLE: X and IDX should be column vectors"},
        {"X one sample", [] { return pair(scalar(10), col({0.5})); }, "FRACSAMPLE: X should have at least two samples"},
        {"X 0-by-1", [] { return pair(dbl(0, 1), col({0.5})); }, "FRACSAMPLE: X should have at least two samples"},
    };
}

TEST(Fracsample, ChecksInOrderWithTheirMessages)
{
    for (const CheckCase& c : checks()) expect_failure(mod, c);
}

// Runs a call that must succeed and returns IDX's values; X is unchanged and
// no output slot is written.
std::vector<double> run(const std::vector<double>& x, const std::vector<double>& idx, int nlhs = 0)
{
    // The shape is spelled out so that an empty idx becomes a 0-by-1 column, which is accepted; a
    // 0-by-0 IDX fails the shape check. The 1 selects IDX as the input whose values come back.
    return run_in_place(mod, pair(col(x), dbl(idx.size(), 1, idx)), 1, nlhs);
}

// A position p uses the segment starting at floor(p), held to the first or last segment outside
// the samples. With x3, 1.25 gives 20 + 0.25 * 20 = 25, -1 gives 10 - 1 * 10 = 0 and 2.5 gives 40
// + 0.5 * 20 = 50. Where the result is not a short exact number, the table writes it as an
// expression so that it carries the same rounding.
TEST(Fracsample, InterpolatesInsideAndExtrapolatesBeyondBothEnds)
{
    struct {
        const char* what;
        std::vector<double> x, idx, want;
    } table[] = {
        {"the worked example", x3, {0.5, 1.25, -1, 2.5}, {15, 25, 0, 50}},
        {"whole positions give the samples", x3, {0, 1, 2}, {10, 20, 40}},
        {"past the last sample along the last segment", x3, {3, 2.25}, {60, 45}},
        {"before the first sample along the first segment", x3, {-0.5, -0.0}, {5, 10}},
        {"just below the last sample", x3, {1.999}, {20 + (1.999 - 1) * 20}},
        {"two samples: one line everywhere", {10, 20}, {1.5, 0.5, -1, 1, 0}, {25, 15, 0, 20, 10}},
        {"no jump at M-1 on a bent series", {0, 1, 10}, {1.5, 2, 2.5}, {5.5, 10, 14.5}},
        {"NaN gives NaN, the others are unaffected", x3, {NaN, 1.5, NaN}, {NaN, 30, NaN}},
        {"NaN samples flow through", {10, NaN, 40}, {0.5, 1, 2.5, -1}, {NaN, NaN, NaN, NaN}},
        {"NaN sample outside the segment used", {NaN, 20, 40, 50}, {1.5, 3.5}, {30, 55}},
    };
    for (auto& t : table) EXPECT_BITS(run(t.x, t.idx), t.want) << t.what;
}

// With three samples, positions past the end follow 40 + (p - 3 + 1) * 20 and negative ones 10 + p
// * 10, however large p is. An infinite position takes its sign from the slope of the end segment,
// and a slope of 0 gives NaN because Inf * 0 is NaN. The 2147483647.5 row matters because its
// floor is INT32_MAX, where adding 1 in 32 bits would overflow.
TEST(Fracsample, FarAndInfinitePositionsExtrapolate)
{
    const double two31 = 2147483648.0;
    struct {
        const char* what;
        std::vector<double> x, idx, want;
    } table[] = {
        {"rising series", x3, {Inf, -Inf}, {Inf, -Inf}},
        {"falling series", {40, 20, 10}, {Inf, -Inf}, {-Inf, Inf}},
        {"flat ends: Inf times 0", {5, 5, 7, 7}, {Inf, -Inf}, {NaN, NaN}},
        {"floors beyond 32 bits", x3, {two31, two31 * 2 + 0.5, -two31 - 0.5, 1e300, -1e300},
         {40 + (two31 - 3 + 1) * 20, 40 + (two31 * 2 + 0.5 - 3 + 1) * 20, 10 + (-two31 - 0.5) * 10,
          40 + (1e300 - 3 + 1) * 20, 10 + -1e300 * 10}},
        {"floors at the ends of the 32-bit range", x3, {2147483647.5, -2147483648.0},
         {40 + (2147483647.5 - 3 + 1) * 20, 10 + -2147483648.0 * 10}},
    };
    for (auto& t : table) EXPECT_BITS(run(t.x, t.idx), t.want) << t.what;
}

TEST(Fracsample, NoPositionsChangeNothing)
{
    // K = 0: accepted, nothing to change.
    EXPECT_TRUE(run(x3, {}).empty());
}

TEST(Fracsample, WritesThroughEveryHandleOnTheSameStorage)
{
    Args a = pair(col(x3), col({0.5, 1.25}));
    // Taken before the call, so that it is a second handle on IDX's storage while the module
    // writes. If the module replaced the data instead of writing into it, this handle would still
    // show 0.5 and 1.25.
    Array view = shared(a.arrays[1]);
    // Zero outputs, because requesting one is an error for this module.
    Result r = call(mod, 0, a.in);
    ASSERT_FALSE(r.failed) << r.error;
    EXPECT_BITS(view.values(), (std::vector<double>{15, 25}));
}

} // namespace
