// vertexfit on the stand-in host: every check in order with its message, the
// output slots for 0, 1 and 2 requested outputs, and the refinement of minima.
#include "testing.h"

using namespace harness;
using namespace lagkit_test;

namespace {

const std::string mod = "vertexfit";
// 2^31 is one more than the largest 32-bit signed int, yet it still fits a 32-bit size_t, so these
// cases mean the same on either kind of host.
const size_t big = size_t(1) << 31;

// Each row holds a builder rather than built arguments, because the test below calls the module
// twice per case and wants fresh arrays each time. The last field is the number of outputs
// requested.
std::vector<CheckCase> checks()
{
    // Rows with two faults pin the order of the checks: input count, output count, type, then
    // size. An int32 X with three outputs must get the output message, and a logical X of 2^31
    // rows the type message. 2^32 + 3 rows would narrow to an acceptable 3 in 32 bits, so the size
    // has to be judged before narrowing.
    return {
        {"no inputs", [] { return Args{}; }, "vertexFit requires one input argument.", "", 1},
        {"two inputs", [] { Args a = Args::of(col({3, 1, 2})); a.add(col({3, 1, 2})); return a; },
         "vertexFit requires one input argument.", "", 1},
        {"two inputs and three outputs: inputs are counted first",
         [] { Args a = Args::of(col({3, 1, 2})); a.add(col({3, 1, 2})); return a; },
         "vertexFit requires one input argument.", "", 3},
        {"three outputs", [] { return Args::of(col({3, 1, 2})); }, "vertexFit requires one or two output arguments", "", 3},
        {"three outputs, X int32", [] { return Args::of(of_class(lkh_int32, 3, 1)); },
         "vertexFit requires one or two output arguments", "", 3},
        {"X int32", [] { return Args::of(of_class(lkh_int32, 3, 1)); }, "vertexFit requires that X be a matrix of doubles", "", 2},
        {"X single", [] { return Args::of(of_class(lkh_single, 3, 2)); }, "vertexFit requires that X be a matrix of doubles", "", 1},
        {"X char", [] { return Args::of(of_class(lkh_char, 3, 1)); }, "vertexFit requires that X be a matrix of doubles", "", 0},
        {"X complex", [] { return Args::of(complex_dbl(3, 1, {3, 1, 2})); }, "vertexFit requires that X be a matrix of doubles", "", 1},
        {"X sparse", [] { return Args::of(sparse(3, 1, 3)); }, "vertexFit requires that X be a matrix of doubles", "", 1},
        {"X logical reporting 2^31 rows: type first", [] { return Args::of(reported(big, 1, lkh_logical)); },
         "vertexFit requires that X be a matrix of doubles", "", 1},
        {"X reports 2^31 rows", [] { return Args::of(reported(big, 1)); }, "vertexFit: matrix too large", "", 1},
        {"X reports 2^31 columns", [] { return Args::of(reported(3, big)); }, "vertexFit: matrix too large", "", 2},
        {"X reports 2^32 + 3 rows", [] { return Args::of(reported(past32(3), 1)); }, "vertexFit: matrix too large", "", 1},
        {"X 2-by-3", [] { return Args::of(dbl(2, 3)); }, "number of rows should be 3 or more", "", 1},
        {"X 1-by-5, a row", [] { return Args::of(row({3, 1, 2, 1, 3})); }, "number of rows should be 3 or more", "", 2},
        {"X 0-by-4", [] { return Args::of(dbl(0, 4)); }, "number of rows should be 3 or more", "", 1},
        {"X 0-by-0", [] { return Args::of(dbl(0, 0)); }, "number of rows should be 3 or more", "", 0},
    };
}

TEST(Vertexfit, ChecksInOrderWithTheirMessages)
{
    for (const CheckCase& c : checks()) {
        expect_failure(mod, c);
        Args a = c.args();
        // expect_failure only asks that everything created was released. This second call is
        // stricter: a refused call must not create a matrix at all, even one it frees again.
        EXPECT_EQ(call(mod, c.nlhs, a.in).report.matrices_created, 0) << c.what << ": created before failing";
    }
}

// Both vectors hold m * n elements in column order; both are empty when the call gave no usable
// outputs.
struct Fit {
    std::vector<double> value, offset;
};

// Calls with two outputs (every output element starts as the sentinel, so an
// unwritten one shows) and returns both; X must be left as it was.
Fit run(size_t m, size_t n, const std::vector<double>& x)
{
    Args a = Args::of(dbl(m, n, x));
    auto before = a.snapshot();
    lkh_set_output_sentinel(1);
    Result r = call(mod, 2, a.in);
    // Switched off before any check or early return, so the setting cannot leak into later calls.
    lkh_set_output_sentinel(0);
    EXPECT_FALSE(r.failed) << r.error;
    EXPECT_EQ(a.snapshot(), before) << "X changed";
    // The EXPECT above does not stop the function, and ASSERT cannot be used in one that returns a
    // value. This return keeps the code below from reading an empty slot.
    if (r.failed || !r.out[0] || !r.out[1]) return {};
    for (const Array& o : r.out) {
        EXPECT_EQ(o.m(), m);
        EXPECT_EQ(o.n(), n);
    }
    return {r.out[0].values(), r.out[1].values()};
}

// With neighbours l and r of centre c, A = (l + r) / 2 - c and B = (r - l) / 2. A fitted sample
// becomes c - B * B / (4 * A), with offset -B / (2 * A). For (3, 1, 2), A = 1.5 and B = -0.5,
// giving 1 - 0.25 / 6 and 0.5 / 3.
TEST(Vertexfit, RefinesInteriorMinima)
{
    // Comparisons with NaN are false, so a NaN among the three samples means a plain copy with
    // offset 0. Infinities do pass the test, and their NaN results come from the arithmetic: for
    // (Inf, 1, 2) the value needs Inf / Inf.
    struct {
        const char* what;
        std::vector<double> x, value, offset;
    } table[] = {
        {"(3, 1, 2): A 1.5, B -0.5", {3, 1, 2}, {3, 1 - 0.25 / 6, 2}, {0, 0.5 / 3, 0}},
        {"(1, 1, 3): equal to the left neighbour passes", {1, 1, 3}, {1, 0.75, 3}, {0, -0.5, 0}},
        {"(3, 1, 1, 3): a flat bottom, each toward the other", {3, 1, 1, 3}, {3, 0.75, 0.75, 3}, {0, 0.5, -0.5, 0}},
        {"(2, 2, 2): passes, but A = 0 keeps the sample", {2, 2, 2}, {2, 2, 2}, {0, 0, 0}},
        {"(1, 3, 2): a maximum is copied", {1, 3, 2}, {1, 3, 2}, {0, 0, 0}},
        {"(1, 2, 3): a monotone run is copied", {1, 2, 3}, {1, 2, 3}, {0, 0, 0}},
        {"(0, 1, 5, 0): minima at the edges are never tested", {0, 1, 5, 0}, {0, 1, 5, 0}, {0, 0, 0, 0}},
        {"NaN centre", {3, NaN, 2}, {3, NaN, 2}, {0, 0, 0}},
        {"NaN left neighbour", {NaN, 1, 2}, {NaN, 1, 2}, {0, 0, 0}},
        {"NaN right neighbour", {3, 1, NaN}, {3, 1, NaN}, {0, 0, 0}},
        {"an infinite neighbour passes and gives NaN", {Inf, 1, 2}, {Inf, NaN, 2}, {0, NaN, 0}},
        {"two infinite neighbours: A infinite, B NaN", {Inf, 1, Inf}, {Inf, NaN, Inf}, {0, NaN, 0}},
        {"three -Inf: A NaN", {-Inf, -Inf, -Inf}, {-Inf, NaN, -Inf}, {0, NaN, 0}},
        {"-Inf centre: A infinite, B 0, offset -0", {0, -Inf, 0}, {0, -Inf, 0}, {0, -0.0, 0}},
        {"-0 keeps its sign when copied", {-0.0, 1, -0.0}, {-0.0, 1, -0.0}, {0, 0, 0}},
        {"two minima in one column", {5, 1, 4, 0, 2, 9}, {5, 1 - 0.25 / 14, 4, 0 - 1.0 / 12, 2, 9},
         {0, 0.5 / 7, 0, 1.0 / 6, 0, 0}},
    };
    for (auto& t : table) {
        Fit f = run(t.x.size(), 1, t.x);
        // Plain == would reject equal NaNs and accept -0 for 0, hiding the sign that the -Inf
        // centre case expects.
        EXPECT_BITS(f.value, t.value) << t.what;
        EXPECT_BITS(f.offset, t.offset) << t.what;
    }
}

TEST(Vertexfit, ColumnsAreIndependent)
{
    // Each column's first and last rows pass through; only the middle rows of
    // columns 1 and 3 are minima.
    Fit f = run(3, 3, {3, 1, 2, 1, 2, 3, 4, 2, 3});
    // Treating the nine numbers as one run would test the 1 that opens column 2 between 2 and 2.
    // That fit leaves the value at 1 and gives offset -0, so only the bitwise check of the offsets
    // would notice.
    EXPECT_BITS(f.value, (std::vector<double>{3, 1 - 0.25 / 6, 2, 1, 2, 3, 4, 2 - 0.25 / 6, 3}));
    EXPECT_BITS(f.offset, (std::vector<double>{0, 0.5 / 3, 0, 0, 0, 0, 0, 0.5 / 3, 0}));
}

TEST(Vertexfit, NoColumnsIsAccepted)
{
    // The three rows matter: 0-by-4 is refused for having too few rows, while 3-by-0 must succeed
    // with outputs of the same shape.
    Fit f = run(3, 0, {});
    EXPECT_TRUE(f.value.empty());
    EXPECT_TRUE(f.offset.empty());
}

TEST(Vertexfit, BothOutputsMadeOffsetsHandedBackOnlyWhenAsked)
{
    const std::vector<double> values = {3, 1 - 0.25 / 6, 2};
    for (int nlhs : {0, 1, 2}) {
        Args a = Args::of(col({3, 1, 2}));
        Result r = call(mod, nlhs, a.in);
        ASSERT_FALSE(r.failed) << r.error;
        // The values go to slot 1 even when no output is requested, so there is one slot for nlhs
        // 0 as well as for 1.
        EXPECT_EQ(r.out.size(), size_t(nlhs > 0 ? nlhs : 1)) << nlhs;
        EXPECT_EQ(r.report.matrices_created, 2) << nlhs;
        EXPECT_EQ(r.report.matrices_returned, nlhs == 2 ? 2 : 1) << nlhs;
        // Returned and released add up to the two created: with fewer than two outputs requested,
        // the module must free the offsets itself.
        EXPECT_EQ(r.report.matrices_released, nlhs == 2 ? 0 : 1) << nlhs;
        EXPECT_EQ(r.report.foreign_slots, 0) << nlhs;
        ASSERT_TRUE(r.out[0]) << nlhs << ": values not in slot 1";
        EXPECT_BITS(r.out[0].values(), values) << nlhs;
        if (nlhs == 2) {
            ASSERT_TRUE(r.out[1]);
            EXPECT_BITS(r.out[1].values(), (std::vector<double>{0, 0.5 / 3, 0}));
        }
    }
}

} // namespace
