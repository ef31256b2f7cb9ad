// framediff on the stand-in host: every check in order with its message, the
// printed line before the length error, the worked examples, the shapes of
// empty results and the output slots for 0, 1 and 2 requested outputs.
#include "testing.h"

using namespace harness;
using namespace lagkit_test;

namespace {

// Module name given to expect_failure and call throughout these tests.
const std::string mod = "framediff";
// 2^31, the first count past INT32_MAX; the size rows report it, or a count beyond 2^32, as a
// dimension.
const size_t big = size_t(1) << 31;
// Neighbouring samples differ by 1, 2, 3, 4 and 5, so a window read one place off changes the
// sums.
const std::vector<double> six = {1, 2, 4, 7, 11, 16};

// X = (1, 2, 4, 7, 11, 16), STARTS (0, 2), W 2, LAGS (0, 1): passes every check.
Args valid(Array x = row(six), Array starts = row({0, 2}), Array w = scalar(2), Array lags = col({0, 1}))
{
    // The module's input order is X, STARTS, W, LAGS. The defaults let a row replace one argument
    // and keep the rest valid; the farthest default window ends at 2 + 1 + 2 = 5, within the 6
    // samples.
    return Args::of(std::move(x), std::move(starts), std::move(w), std::move(lags));
}

// These three texts are shared by several rows below. The upper bound is INT32_MAX, so 2147483648
// is the smallest whole number refused for being too large.
const char* const starts_msg = "FRAMEDIFF: STARTS should be whole numbers from 0 to 2147483647";
const char* const lags_msg = "FRAMEDIFF: LAGS should be whole numbers from 0 to 2147483647";
const char* const w_msg = "FRAMEDIFF: W should be a whole number from 1 to 2147483647";

// Rows give a name, an argument builder, the message, the printed text and the number of outputs
// requested. The checks run from counts to types, sizes, W, the shape of LAGS, the result size,
// the start values, the lag values and last the length of X. Rows with two faults fix which one is
// reported, so a new check needs a row that combines it with its neighbour.
std::vector<CheckCase> checks()
{
    return {
        {"no inputs", [] { return Args{}; }, "FRAMEDIFF takes 4 input arguments", "", 1},
        {"three inputs", [] { Args a = valid(); a.in.pop_back(); return a; }, "FRAMEDIFF takes 4 input arguments", "", 1},
        {"five inputs and three outputs: inputs are counted first", [] { Args a = valid(); a.add(scalar(1)); return a; },
         "FRAMEDIFF takes 4 input arguments", "", 3},
        {"three outputs", [] { return valid(); }, "FRAMEDIFF allows at most 2 output arguments", "", 3},
        {"three outputs, X int32: outputs before types", [] { return valid(of_class(lkh_int32, 6, 1)); },
         "FRAMEDIFF allows at most 2 output arguments", "", 3},
        {"X int32", [] { return valid(of_class(lkh_int32, 6, 1)); }, "FRAMEDIFF: X should be doubles", "", 1},
        {"X complex, STARTS char: X first", [] { return valid(complex_dbl(1, 6, six), of_class(lkh_char, 1, 2)); },
         "FRAMEDIFF: X should be doubles", "", 1},
        {"X sparse", [] { return valid(sparse(6, 1, 6)); }, "FRAMEDIFF: X should be doubles", "", 0},
        {"STARTS single", [] { return valid(row(six), of_class(lkh_single, 1, 2)); }, "FRAMEDIFF: STARTS should be doubles",
         "", 1},
        {"W logical, LAGS char", [] { return valid(row(six), row({0, 2}), of_class(lkh_logical, 1, 1), of_class(lkh_char, 2, 1)); },
         "FRAMEDIFF: W should be doubles", "", 1},
        {"LAGS complex", [] { return valid(row(six), row({0, 2}), scalar(2), complex_dbl(2, 1, {0, 1})); },
         "FRAMEDIFF: LAGS should be doubles", "", 2},
        {"X reports 2^31 rows", [] { return valid(reported(big, 1)); }, "FRAMEDIFF: matrix too large", "", 1},
        {"STARTS reports 2^32 + 2 columns", [] { return valid(row(six), reported(1, past32(2))); },
         "FRAMEDIFF: matrix too large", "", 1},
        {"W reports 2^31 columns", [] { return valid(row(six), row({0, 2}), reported(1, big)); },
         "FRAMEDIFF: matrix too large", "", 1},
        {"LAGS reports 2^32 + 1 rows", [] { return valid(row(six), row({0, 2}), scalar(2), reported(past32(1), 1)); },
         "FRAMEDIFF: matrix too large", "", 1},
        // Each count below 2^31, the element count not.
        {"X reports 65536-by-32768", [] { return valid(reported(65536, 32768)); }, "FRAMEDIFF: matrix too large", "", 1},
        {"W 1-by-2", [] { return valid(row(six), row({0, 2}), row({2, 2})); }, "FRAMEDIFF: W should be a scalar", "", 1},
        {"W empty", [] { return valid(row(six), row({0, 2}), dbl(0, 0)); }, "FRAMEDIFF: W should be a scalar", "", 1},
        {"W 0", [] { return valid(row(six), row({0, 2}), scalar(0)); }, w_msg, "", 1},
        {"W -1", [] { return valid(row(six), row({0, 2}), scalar(-1)); }, w_msg, "", 1},
        {"W 1.5", [] { return valid(row(six), row({0, 2}), scalar(1.5)); }, w_msg, "", 1},
        {"W NaN", [] { return valid(row(six), row({0, 2}), scalar(NaN)); }, w_msg, "", 1},
        {"W Inf", [] { return valid(row(six), row({0, 2}), scalar(Inf)); }, w_msg, "", 1},
        {"W 2^31", [] { return valid(row(six), row({0, 2}), scalar(2147483648.0)); }, w_msg, "", 1},
        {"LAGS 2 columns for 3 frames", [] { return valid(row(six), row({0, 1, 2}), scalar(2), dbl(2, 2)); },
         "FRAMEDIFF: LAGS should have one column, or one column per frame", "", 1},
        {"LAGS 0-by-0 for 2 frames", [] { return valid(row(six), row({0, 2}), scalar(2), dbl(0, 0)); },
         "FRAMEDIFF: LAGS should have one column, or one column per frame", "", 1},
        {"LAGS 2-by-1 for no frames, as a row", [] { return valid(row(six), dbl(0, 0), scalar(2), row({0, 1})); },
         "FRAMEDIFF: LAGS should have one column, or one column per frame", "", 1},
        {"65536 lags by 32768 frames: 2^31 elements", [] { return valid(row(six), dbl(1, 32768), scalar(2), dbl(65536, 1)); },
         "FRAMEDIFF: result too large", "", 1},
        {"a start of -1", [] { return valid(row(six), row({0, -1})); }, starts_msg, "", 1},
        {"a start of 0.5", [] { return valid(row(six), row({0.5, 2})); }, starts_msg, "", 1},
        {"a NaN start", [] { return valid(row(six), row({0, NaN})); }, starts_msg, "", 1},
        {"an infinite start", [] { return valid(row(six), row({Inf, 0})); }, starts_msg, "", 1},
        {"a start of 2^31", [] { return valid(row(six), row({2147483648.0, 0})); }, starts_msg, "", 1},
        {"a bad start and a bad lag: starts first", [] { return valid(row(six), row({-2, 0}), scalar(2), col({-1, 0})); },
         starts_msg, "", 1},
        {"a lag of -1", [] { return valid(row(six), row({0, 2}), scalar(2), col({-1, 0})); }, lags_msg, "", 1},
        {"a lag of 1e-300", [] { return valid(row(six), row({0, 2}), scalar(2), col({0, 1e-300})); }, lags_msg, "", 1},
        {"a NaN lag in the last frame's column", [] {
             // Values are stored column by column, so the NaN is the second lag of frame 2, the
             // very last element. A check that looked only at the first column would miss it.
             return valid(row(six), row({0, 2}), scalar(2), dbl(2, 2, {0, 1, 1, NaN}));
         }, lags_msg, "", 1},
        {"a lag of -Inf with no frames: lags are still checked", [] {
             // With no frames the result would be 1-by-0 and no sample would be read, yet the lag
             // values must still be valid.
             return valid(row(six), dbl(1, 0), scalar(2), col({-Inf}));
         }, lags_msg, "", 1},
        {"a lag of 2^31", [] { return valid(row(six), row({0, 2}), scalar(2), col({0, 2147483648.0})); }, lags_msg, "", 1},
        {"the last lag of the last frame reaches past X", [] {
             // The lags are shared by both frames. Frame 1 ends at 0 + 3 + 2 = 5 and frame 2 with
             // lag 1 also ends at 5; only frame 2 with lag 3 reaches 7, past 6. The printed
             // indices count from 1, lag first and frame second.
             return valid(row(six), row({0, 2}), scalar(2), col({1, 3}));
         }, "FRAMEDIFF: X data too short", "D(2,2): start 2 + lag 3 + W 2 > numel(X) 6\n", 1},
        {"the first element that reaches past X is printed", [] {
             // Three elements reach past X: D(2,1), D(1,2) and D(2,2). D(1,1) ends at 4 + 0 + 2 =
             // 6 and just fits. The search goes down each frame's lags before moving to the next
             // frame, so D(2,1) is printed; going along the rows would find D(1,2) first.
             return valid(row(six), row({4, 5}), scalar(2), dbl(2, 2, {0, 1, 0, 0}));
         }, "FRAMEDIFF: X data too short", "D(2,1): start 4 + lag 1 + W 2 > numel(X) 6\n", 2},
        {"per-frame lags: frame 1 fits, frame 2 does not", [] {
             // The largest lag, 4, belongs to frame 1 and fits exactly: 0 + 4 + 2 = 6. Each start
             // has to be paired with the lags of its own column; pairing start 2 with lag 4 would
             // report an element that does not exist.
             return valid(row(six), row({0, 2}), scalar(2), dbl(2, 2, {4, 3, 1, 3}));
         }, "FRAMEDIFF: X data too short", "D(2,2): start 2 + lag 3 + W 2 > numel(X) 6\n", 1},
        {"X empty", [] { return valid(dbl(0, 0), row({0}), scalar(1), col({0})); }, "FRAMEDIFF: X data too short",
         "D(1,1): start 0 + lag 0 + W 1 > numel(X) 0\n", 1},
        {"every value at its largest: the sum is taken in 64 bits", [] {
             // The sum is 3 * 2147483647 = 6442450941, which no 32-bit integer can hold.
             return valid(row(six), row({2147483647.0}), scalar(2147483647.0), col({2147483647.0}));
         }, "FRAMEDIFF: X data too short", "D(1,1): start 2147483647 + lag 2147483647 + W 2147483647 > numel(X) 6\n", 1},
    };
}

TEST(Framediff, ChecksInOrderWithTheirMessages)
{
    for (const CheckCase& c : checks()) {
        expect_failure(mod, c);
        // Fresh arguments for a second call, whose report is then read for the number of matrices
        // made.
        Args a = c.args();
        // Results may be created only after the last check has passed, so a failing call has none
        // to give back.
        EXPECT_EQ(call(mod, c.nlhs, a.in).report.matrices_created, 0) << c.what << ": created before failing";
    }
}

// The shape of D with the values of D and P, both column by column: a row per lag, a column per
// frame. P has no shape of its own because run checks that it equals D's.
struct Out {
    size_t m = 0, n = 0;
    std::vector<double> d, p;
};

// Calls with nlhs 2 (every output element starting as the sentinel, so an
// unwritten one shows) and returns both results; no input may change.
Out run(const Args& a)
{
    // Must be taken before the call, as it is the state the inputs are compared with afterwards.
    auto before = a.snapshot();
    lkh_set_output_sentinel(1);
    Result r = call(mod, 2, a.in);
    // Switched off straight after the call, so the setting does not carry over into later calls
    // that do not ask for it.
    lkh_set_output_sentinel(0);
    EXPECT_FALSE(r.failed) << r.error;
    EXPECT_EQ(r.printed, "");
    EXPECT_EQ(a.snapshot(), before) << "an input changed";
    // The checks above are EXPECTs, which record a failure and go on, because GoogleTest's ASSERT
    // macros cannot be used in a function that returns a value. This return keeps the lines below
    // from reading a missing output.
    if (r.failed || !r.out[0] || !r.out[1]) return {};
    EXPECT_EQ(r.out[1].m(), r.out[0].m());
    EXPECT_EQ(r.out[1].n(), r.out[0].n());
    return {r.out[0].m(), r.out[0].n(), r.out[0].values(), r.out[1].values()};
}

// D sums the squared differences between a frame's window and the same window moved by the lag; P
// sums the squares of both windows. For start 2, lag 1 and W 2 the samples are (4, 7) and (7, 11),
// so D = 9 + 16 = 25 and P = 16 + 49 + 49 + 121 = 235.
TEST(Framediff, WorkedExamples)
{
    struct {
        const char* what;
        std::function<Args()> args;
        size_t m, n;
        std::vector<double> d, p;
    } table[] = {
        {"lags 0 and 1 shared by two frames", [] { return valid(); }, 2, 2, {0, 5, 0, 25}, {10, 25, 130, 235}},
        {"lags per frame", [] { return valid(row(six), row({0, 2}), scalar(2), dbl(2, 2, {1, 2, 1, 1})); }, 2, 2,
         {5, 34, 25, 25}, {25, 70, 235, 235}},
        {"W 1: single terms", [] { return valid(row(six), row({0, 1, 5}), scalar(1), col({0, 0})); }, 2, 3,
         {0, 0, 0, 0, 0, 0}, {2, 2, 8, 8, 512, 512}},
        {"the last window ends exactly at the end of X", [] { return valid(row(six), col({1}), scalar(3), col({2})); },
         1, 1, {25 + 49 + 81}, {4 + 16 + 49 + 49 + 121 + 256}},
        {"X a matrix, taken in storage order", [] {
             // Storage order makes the 2-by-3 matrix the series 1, 2, 4, 7, 11, 16. The windows
             // are (1, 2, 4) and (7, 11, 16), with differences 6, 9 and 12.
             return valid(dbl(2, 3, six), dbl(1, 1, {0}), scalar(3), col({3}));
         }, 1, 1, {36 + 81 + 144}, {1 + 4 + 16 + 49 + 121 + 256}},
        {"STARTS a matrix: one column of D per element", [] { return valid(row(six), dbl(2, 2, {0, 1, 2, 3}), scalar(1), col({1})); },
         1, 4, {1, 4, 9, 16}, {5, 20, 65, 170}},
        {"a start of -0 is 0", [] { return valid(row(six), row({-0.0}), scalar(2), col({1})); }, 1, 1, {5}, {25}},
        {"repeated frames and lags", [] { return valid(row(six), row({1, 1}), scalar(2), col({2, 2})); }, 2, 2,
         {74, 74, 74, 74}, {190, 190, 190, 190}},
        // Frames summed on their own: a NaN or Inf reaches only the frames
        // whose window or lagged window cover it.
        {"NaN reaches only the frames that cover it", [] {
             // Frame 2 with lag 1 reads samples 2 to 4 and stays finite; with lag 2 it reads up to
             // sample 5, the NaN.
             return valid(row({1, 2, 4, 7, 11, NaN}), row({0, 2}), scalar(2), col({1, 2}));
         }, 2, 2, {5, 34, 25, NaN}, {25, 70, 235, NaN}},
        {"Inf: Inf - Inf is NaN in D, Inf in P", [] {
             // Only frame 2 with lag 0 subtracts Inf from itself, which gives NaN. P adds squares
             // and never subtracts, so there the same element is Inf.
             return valid(row({1, Inf, 4, 7}), row({0, 1}), scalar(1), col({0, 1}));
         }, 2, 2, {0, Inf, NaN, Inf}, {2, Inf, Inf, Inf}},
        {"-0 samples: D is +0", [] { return valid(row({-0.0, -0.0, 0.0}), row({0}), scalar(2), col({0, 1})); }, 2, 1,
         {0, 0}, {0, 0}},
        {"a burst 1e150 before a frame leaves it exact", [] {
             // Frame 1 sums to about 5e300 and frame 2 to 5. A running total carried from one
             // frame to the next would lose the 5 entirely, since doubles near 1e300 are spaced
             // far wider than that. The brackets in the expected P add the two squares of each
             // sample first, then the samples, to match the rounding.
             return valid(row({1e150, -1e150, 1, 2, 4, 7}), row({0, 2}), scalar(2), col({1}));
         }, 1, 2, {2e150 * 2e150 + 1e150 * 1e150, 5},
         {(1e150 * 1e150 + 1e150 * 1e150) + (1e150 * 1e150 + 1.0), 25}},
    };
    for (auto& t : table) {
        Out o = run(t.args());
        EXPECT_EQ(o.m, t.m) << t.what;
        EXPECT_EQ(o.n, t.n) << t.what;
        EXPECT_BITS(o.d, t.d) << t.what;
        EXPECT_BITS(o.p, t.p) << t.what;
    }
}

// The result is NL-by-NF even when one of them is 0, so the shape still tells how many lags or
// frames were given. The length of X is tested per element of D, so with no elements an empty X
// and a start of 9 are accepted, while the same empty X fails as soon as there is one lag and one
// frame.
TEST(Framediff, EmptyResultsKeepTheirShape)
{
    struct {
        const char* what;
        std::function<Args()> args;
        size_t m, n;
    } table[] = {
        {"no frames: NL-by-0", [] { return valid(row(six), dbl(0, 0), scalar(2), col({0, 1, 2})); }, 3, 0},
        {"no frames, X empty", [] { return valid(dbl(0, 0), dbl(1, 0), scalar(5), col({0, 9})); }, 2, 0},
        {"no frames, LAGS 2-by-0", [] { return valid(row(six), dbl(0, 1), scalar(2), dbl(2, 0)); }, 2, 0},
        {"no lags: 0-by-NF", [] { return valid(row(six), row({0, 1, 2}), scalar(2), dbl(0, 1)); }, 0, 3},
        {"no lags per frame, X empty, starts past it", [] { return valid(dbl(0, 0), row({0, 9}), scalar(2), dbl(0, 2)); },
         0, 2},
        {"neither", [] { return valid(row(six), dbl(0, 0), scalar(2), dbl(0, 0)); }, 0, 0},
    };
    for (auto& t : table) {
        Out o = run(t.args());
        EXPECT_EQ(o.m, t.m) << t.what;
        EXPECT_EQ(o.n, t.n) << t.what;
        // Values cannot tell a 3-by-0 result from a 0-by-3 one, which is why the shape is compared
        // separately above.
        EXPECT_TRUE(o.d.empty() && o.p.empty()) << t.what;
    }
}

// D is made whatever the number of outputs, while P costs a matrix only when the second output is
// requested.
TEST(Framediff, PowerMadeAndHandedBackOnlyWhenAsked)
{
    for (int nlhs : {0, 1, 2}) {
        Args a = valid();
        Result r = call(mod, nlhs, a.in);
        ASSERT_FALSE(r.failed) << r.error;
        // A MATLAB gateway has room for one output even when none is requested, so D is still
        // handed back with nlhs 0.
        EXPECT_EQ(r.out.size(), size_t(nlhs > 0 ? nlhs : 1)) << nlhs;
        EXPECT_EQ(r.report.matrices_created, nlhs == 2 ? 2 : 1) << nlhs;
        EXPECT_EQ(r.report.matrices_returned, nlhs == 2 ? 2 : 1) << nlhs;
        // Together with the two counts above, this shows that each matrix made is a result: none
        // is created as scratch space and then released.
        EXPECT_EQ(r.report.matrices_released, 0) << nlhs;
        EXPECT_EQ(r.report.blocks_allocated, 0) << nlhs;
        EXPECT_EQ(r.report.foreign_slots, 0) << nlhs;
        // Stops the test here if D is missing, since the next line reads its values.
        ASSERT_TRUE(r.out[0]) << nlhs << ": D not in slot 1";
        EXPECT_BITS(r.out[0].values(), (std::vector<double>{0, 5, 0, 25})) << nlhs;
        if (nlhs == 2) {
            ASSERT_TRUE(r.out[1]);
            EXPECT_BITS(r.out[1].values(), (std::vector<double>{10, 25, 130, 235}));
        }
    }
}

TEST(Framediff, InputsThatAreOneMatrixAreOnlyRead)
{
    // (0, 1, 2, 3) as the signal and its own lags, then as its own starts.
    Args a;
    // The last input is input 0 again, so the signal doubles as its own lags. With start 0 and W
    // 1, each D is (0 - lag)^2 and each P is 0 + lag^2, which gives 0, 1, 4, 9 for both.
    a.add(col({0, 1, 2, 3})).add(row({0})).add(scalar(1)).again(0);
    Out o = run(a);
    EXPECT_BITS(o.d, (std::vector<double>{0, 1, 4, 9}));
    EXPECT_BITS(o.p, (std::vector<double>{0, 1, 4, 9}));
    Args b;
    // Here the signal doubles as its own starts. Lag 0 compares each sample with itself, so D is 0
    // and P is twice the square: 0, 2, 8, 18. In both calls run also checks that the shared matrix
    // is unchanged.
    b.add(col({0, 1, 2, 3})).again(0).add(scalar(1)).add(col({0}));
    o = run(b);
    EXPECT_BITS(o.d, (std::vector<double>{0, 0, 0, 0}));
    EXPECT_BITS(o.p, (std::vector<double>{0, 2, 8, 18}));
}

} // namespace
