// dippick on the stand-in host: the checks and the bounds line, the worked
// and tie examples, strict and non-strict comparisons, NaN, and bounds that
// read nothing.
#include "dippick_checks.h"

using namespace dippick_checks;

namespace {

const std::string mod = "dippick";

// Cases with two faults at once pin the order of the checks: an oversized D with an int32 B must
// report B's type, while the same D with a 3-element B must report the size of D.
TEST(Dippick, ChecksInOrderWithTheirMessages) { expect_checks(mod); }

// Rows count from 0. A value strictly below T at row k is a dip and sets the end of the search to
// k + k/2, rounded down; a lower one before that end replaces it. In the worked example row 4
// (0.4) sets the end to 6, row 5 (0.3) moves it to 7, and 5 is the result.
TEST(Dippick, PicksTheFirstAcceptableDip)
{
    // With T = 3, row 4 sets the end to 6. The equal value in row 5 moves it to 7, which lets in
    // the 1 at row 6, and that in turn the 0 at row 7.
    const std::vector<double> tie = {9, 9, 9, 9, 2, 2, 1, 0};
    struct {
        const char* what;
        std::function<Args()> args;
        // One row number per column of D, so an M-by-0 D expects an empty list.
        std::vector<double> want;
    } table[] = {
        {"worked example, T = 1: rows 7 and 9 lie past the end", [] { return valid(); }, {5}},
        {"worked example, T = 0.5", [] { return valid(col(frame), row({1, 10}), scalar(0.5)); }, {5}},
        {"worked example, T = 0.1: no dip, the minimum", [] { return valid(col(frame), row({1, 10}), scalar(0.1)); }, {9}},
        {"a tie is a dip and moves the end out", [&] { return valid(col(tie), row({1, 8}), scalar(3)); }, {7}},
        {"a value equal to T is no dip", [] {
             // If the 1 at row 4 counted, the search would end before row 6 and give 4.
             return valid(col({9, 9, 9, 9, 1, 9, 0.5, 0.2}), row({1, 8}), scalar(1));
         }, {7}},
        {"B = (0, 10), first value below T: 0 at once", [] { return valid(col(frame), row({0, 10}), scalar(10)); }, {0}},
        {"L = 3 ends the search after row 3", [] {
             return valid(col({9, 9, 9, 1, 0, 0}), row({3, 6}), scalar(2));
         }, {3}},
        {"L = 4 still examines row 5", [] {
             return valid(col({9, 9, 9, 9, 1, 0.5, 0.7}), row({4, 7}), scalar(2));
         }, {5}},
        {"B = (2.9, 7.9) is rows 2 to 6", [] {
             // The zeros at rows 0, 7 and 8 lie just outside the truncated bounds and would win if
             // read.
             return valid(col({0, 9, 1, 7, 6, 5, 4, 0, 0}), row({2.9, 7.9}), scalar(-1));
         }, {2}},
        {"B = (-0.5, 4) starts at row 0", [] { return valid(col({5, 3, 4, 1, 0}), row({-0.5, 4}), scalar(-10)); }, {3}},
        {"B = (0, M) passes", [] { return valid(col(frame), row({0, 10}), scalar(0.1)); }, {9}},
        {"NaN upper bound: every frame yields L", [] { return valid(dbl(10, 3), row({2, NaN})); }, {2, 2, 2}},
        {"B = (5, 5)", [] { return valid(dbl(6, 2, {NaN}), row({5, 5})); }, {5, 5}},
        {"B = (6, 3)", [] { return valid(dbl(6, 2), row({6, 3})); }, {6, 6}},
        {"B = (M + 3, 2)", [] { return valid(dbl(10, 3), row({13, 2})); }, {13, 13, 13}},
        {"0-by-N D with B = (0, 0)", [] { return valid(dbl(0, 3), row({0, 0})); }, {0, 0, 0}},
        {"M-by-0 D: a 1-by-0 output", [] { return valid(dbl(10, 0), row({1, 10})); }, {}},
        {"NaN at row L, in the first frame only", [] {
             // No later value counts as lower than a NaN at row L, so the zeros after it lose; the
             // second frame must start afresh.
             return valid(dbl(4, 2, {9, NaN, 0, 0, 9, 5, 0, 0}), row({1, 4}), scalar(1));
         }, {1, 2}},
        {"NaN values are skipped", [] { return valid(col({9, 5, NaN, 4, 8}), row({1, 5}), scalar(4.5)); }, {3}},
        {"NaN T: the first row of the minimum", [] { return valid(col({9, 3, 1, 1, 2}), row({0, 5}), scalar(NaN)); }, {2}},
        {"frames on their own, in column order", [&] {
             std::vector<double> d = frame;
             d.insert(d.end(), {9, 8, 7, 6, 5, 4, 3, 2.5, 2, 3});  // no dip: its minimum
             d.insert(d.end(), {9, 0.5, 0, 0, 0, 0, 0, 0, 0, 0}); // a dip at row 1 ends it
             return valid(dbl(10, 3, d), row({1, 10}), scalar(1));
         }, {5, 8, 1}},
    };
    for (auto& t : table) {
        std::vector<double> got = run(mod, t.args());
        EXPECT_BITS(got, t.want) << t.what;
    }
}

TEST(Dippick, TheOutputGoesToTheFirstSlotWhateverIsRequested)
{
    for (int nlhs : {0, 1, 2}) {
        std::vector<double> got = run(mod, valid(), nlhs);
        EXPECT_BITS(got, std::vector<double>{5}) << nlhs;
    }
}

TEST(Dippick, BoundsAndRowsAtTheTopOfThe32BitRange)
{
    expect_top_of_range(mod);
    // Runs last because it may skip, and the checks above have then already run. T = 2 lies above
    // the dips in both tails but below the opening slope of the forty rows, 3 down to 2.81.
    expect_tall_frame(mod, 2);
}

} // namespace
