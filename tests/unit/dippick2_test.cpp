// dippick2 on the stand-in host: the checks and the bounds line, the worked
// example for every T, the per-frame threshold over the whole range, NaN, and
// bounds that read nothing.
#include "dippick_checks.h"

using namespace dippick_checks;

namespace {

// Every test here passes this name on to run or to a helper, so they all exercise the same module.
const std::string mod = "dippick2";

// The frame of the worked example, rows 0 to 9; its minimum over rows 1 to 9
// is 1, at row 9.
const std::vector<double> frame2 = {90, 80, 70, 60, 4, 3, 3.5, 2, 2.5, 1};

TEST(Dippick2, ChecksInOrderWithTheirMessages) { expect_checks(mod); }

// Each case gives one expected row per frame, counted from 0. The threshold is the frame's minimum
// within the bounds plus T, and only values strictly below it count.
TEST(Dippick2, PicksTheFirstDipBelowTheFrameMinimumPlusT)
{
    // The minimum is 1, so T = 2.5 gives threshold 3.5 and row 5 (3) is expected. T = 1.5 gives
    // 2.5; row 7 (2) is already below that, yet the lower row 9 is expected.
    auto worked = [](double t) { return valid(col(frame2), row({1, 10}), scalar(t)); };
    struct {
        const char* what;
        // A function rather than ready Args, so each case builds its input only when the loop
        // reaches it.
        std::function<Args()> args;
        std::vector<double> want;
    } table[] = {
        {"T = 2.5: a value equal to the threshold is no dip; the end stops at 7", [&] { return worked(2.5); }, {5}},
        {"T = 1.5: the end moves out to U", [&] { return worked(1.5); }, {9}},
        {"T = 0: no dip, the minimum", [&] { return worked(0); }, {9}},
        {"T = 100: the first row is a dip and ends the search", [&] { return worked(100); }, {1}},
        {"T = -1: no dip, the minimum", [&] { return worked(-1); }, {9}},
        {"NaN T: the minimum", [&] { return worked(NaN); }, {9}},
        {"a frame 50 higher has its own threshold", [] {
             std::vector<double> d = frame2;
             // The second minimum is 51 and its threshold 53.5, so row 5 (53) is a dip; against
             // the first frame's 3.5 nothing here would be.
             for (double v : frame2) d.push_back(v + 50);
             return valid(dbl(10, 2, d), row({1, 10}), scalar(2.5));
         }, {5, 5}},
        {"B = (0, 10), T = 100: 0 at once", [] { return valid(col(frame2), row({0, 10}), scalar(100)); }, {0}},
        {"a tie is a dip and moves the end out", [] {
             return valid(col({9, 9, 9, 9, 2, 2, 1, 0}), row({1, 8}), scalar(3));
         }, {7}},
        {"L = 4 still examines row 5", [] { return valid(col({9, 9, 9, 9, 1, 0.5, 0.7}), row({4, 7}), scalar(2)); }, {5}},
        {"B = (2.9, 7.9) is rows 2 to 6, for the minimum too", [] {
             // The -9 at rows 0 and 7 lies just outside the bounds. If it counted, the threshold
             // would be -6.5 and row 2 (1) would be no dip.
             return valid(col({-9, 9, 1, 7, 6, 5, 4, -9}), row({2.9, 7.9}), scalar(2.5));
         }, {2}},
        {"B = (-0.5, 4) starts at row 0", [] { return valid(col({5, 3, 4, 1, 0}), row({-0.5, 4}), scalar(0)); }, {3}},
        {"NaN upper bound: every frame yields L", [] { return valid(dbl(10, 3), row({2, NaN})); }, {2, 2, 2}},
        {"B = (5, 5)", [] { return valid(dbl(6, 2, {NaN}), row({5, 5})); }, {5, 5}},
        {"B = (6, 3)", [] { return valid(dbl(6, 2), row({6, 3})); }, {6, 6}},
        {"B = (M + 3, 2)", [] { return valid(dbl(10, 3), row({13, 2})); }, {13, 13, 13}},
        {"0-by-N D with B = (0, 0)", [] { return valid(dbl(0, 3), row({0, 0})); }, {0, 0, 0}},
        {"M-by-0 D: a 1-by-0 output", [] { return valid(dbl(10, 0), row({1, 10})); }, {}},
        {"NaN at row L, in the first frame only", [] {
             // NaN at the lower bound yields that bound, although row 3 is below the threshold of
             // -0.5; the second frame, without NaN, gives 3.
             return valid(dbl(4, 2, {9, NaN, 0, -1, 9, 5, 0, -1}), row({1, 4}), scalar(0.5));
         }, {1, 3}},
        {"NaN values are skipped by the minimum and the search", [] {
             return valid(col({90, 5, NaN, 3, 4}), row({1, 5}), scalar(0.5));
         }, {3}},
        {"-Inf minimum: nothing lies below the threshold", [] {
             // -Inf + 1 is still -Inf, so the row of the minimum is expected.
             return valid(col({0, 5, -Inf, 3}), row({1, 4}), scalar(1));
         }, {2}},
    };
    for (auto& t : table) {
        std::vector<double> got = run(mod, t.args());
        // The label tells which case failed, and the loop goes on to the rest.
        EXPECT_BITS(got, t.want) << t.what;
    }
}

TEST(Dippick2, TheOutputGoesToTheFirstSlotWhateverIsRequested)
{
    // Even a request for no outputs must deliver the value 5.
    for (int nlhs : {0, 1, 2}) {
        std::vector<double> got = run(mod, valid(col(frame2), row({1, 10}), scalar(2.5)), nlhs);
        EXPECT_BITS(got, std::vector<double>{5}) << nlhs;
    }
}

TEST(Dippick2, BoundsAndRowsAtTheTopOfThe32BitRange)
{
    expect_top_of_range(mod);
    expect_tall_frame(mod, 2);
}

} // namespace
