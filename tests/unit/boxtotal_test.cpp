// boxtotal on the stand-in host: every check in order with its message, the
// worked examples, the running sum's carry of rounding, NaN and infinity, and
// the rejected window lengths below 1.
#include "testing.h"

#include <random>

using namespace harness;
using namespace lagkit_test;

namespace {

// Every call in these tests goes to this one module, through expect_failure for the failing cases
// and run_in_place for the succeeding ones.
const std::string mod = "boxtotal";
const std::vector<double> five = {1, 2, 3, 4, 5};
// 2^31 is one more than the largest int32_t, 2147483647, so it is the smallest dimension that a
// 32-bit signed count cannot hold. The shift is done in size_t because 1 << 31 does not fit a
// 32-bit int.
const size_t big = size_t(1) << 31;

// The defaults, five rows and N = 2, break no input check, so a case that replaces one argument
// shows the effect of that argument alone. Cases on the argument count start from here too and pop
// or add an input.
Args valid(Array x = col(five), Array n = scalar(2))
{
    Args a;
    a.add(std::move(x)).add(std::move(n));
    return a;
}

// The messages are declared in the order in which the checks must fire: input count, outputs, type
// of X, type of N, size, scalar N, enough rows, N at least 1. Several cases break two rules at
// once and expect the earlier message, so reordering checks in the module shows up here even if
// each check still works by itself.
std::vector<CheckCase> checks()
{
    const std::string count = "BOXTOTAL takes 2 input arguments";
    const std::string x_type = "BOXTOTAL: X should be doubles";
    const std::string n_type = "BOXTOTAL: N should be doubles";
    const std::string too_large = "BOXTOTAL: matrix too large";
    const std::string scalar_n = "BOXTOTAL: N should be a scalar";
    const std::string rows = "BOXTOTAL: X should have at least N rows";
    const std::string at_least_1 = "BOXTOTAL: N should be at least 1";
    // The row check goes by N rounded up: 5.5 on 5 rows fails although its whole part fits, and
    // 0.5 on no rows fails because it still needs one. NaN and -Inf must fall through it to the
    // last check, even on a matrix without rows.
    return {
        {"no inputs", [] { return Args{}; }, count},
        {"one input", [] { Args a = valid(); a.in.pop_back(); return a; }, count},
        {"three inputs", [] { Args a = valid(); a.add(scalar(1)); return a; }, count},
        {"one input and an output: the input count first", [] { Args a = valid(); a.in.pop_back(); return a; },
         count, "", 1},
        {"an output requested", [] { return valid(); }, "BOXTOTAL returns no output: X is changed in place", "", 1},
        {"three outputs and N = 6 on 5 rows: the outputs first", [] { return valid(col(five), scalar(6)); },
         "BOXTOTAL returns no output: X is changed in place", "", 3},
        {"X int32, N char", [] { return valid(of_class(lkh_int32, 5, 1), of_class(lkh_char, 1, 1)); }, x_type},
        {"X complex", [] { return valid(complex_dbl(5, 1, five)); }, x_type},
        {"X sparse", [] { return valid(sparse(5, 1, 5)); }, x_type},
        {"X logical", [] { return valid(of_class(lkh_logical, 5, 1)); }, x_type},
        {"N complex", [] { return valid(col(five), complex_dbl(1, 1, {2})); }, n_type},
        {"N single, X reports 2^31 rows", [] { return valid(reported(big, 1), of_class(lkh_single, 1, 1)); }, n_type},
        {"N sparse", [] { return valid(col(five), sparse(1, 1, 1)); }, n_type},
        {"X reports 2^31 rows", [] { return valid(reported(big, 1)); }, too_large},
        {"X reports 2^31 columns", [] { return valid(reported(5, big)); }, too_large},
        {"N reports 2^32 + 1 rows (1 when narrowed)", [] { return valid(col(five), reported(past32(1), 1)); }, too_large},
        {"N of two elements", [] { return valid(col(five), row({2, 3})); }, scalar_n},
        {"N 0-by-0", [] { return valid(col(five), dbl(0, 0)); }, scalar_n},
        {"N 1-by-0, X with no rows", [] { return valid(dbl(0, 1), dbl(1, 0)); }, scalar_n},
        {"N = 5.5 on 5 rows", [] { return valid(col(five), scalar(5.5)); }, rows},
        {"N = 6 on 5 rows", [] { return valid(col(five), scalar(6)); }, rows},
        {"N = +Inf", [] { return valid(col(five), scalar(Inf)); }, rows},
        {"a 1-by-3 X with N = 2", [] { return valid(row({1, 2, 3})); }, rows},
        {"N = 0.5 on no rows: the rows come first", [] { return valid(dbl(0, 2), scalar(0.5)); }, rows},
        {"N = 6 on no columns", [] { return valid(dbl(5, 0), scalar(6)); }, rows},
        {"N = 0.5", [] { return valid(col(five), scalar(0.5)); }, at_least_1},
        {"N = 0.999", [] { return valid(col(five), scalar(0.999)); }, at_least_1},
        {"N = 0", [] { return valid(col(five), scalar(0)); }, at_least_1},
        {"N = -0", [] { return valid(col(five), scalar(-0.0)); }, at_least_1},
        {"N = -3", [] { return valid(col(five), scalar(-3)); }, at_least_1},
        {"N = -Inf", [] { return valid(col(five), scalar(-Inf)); }, at_least_1},
        {"N = -Inf on no rows", [] { return valid(dbl(0, 3), scalar(-Inf)); }, at_least_1},
        {"N = NaN", [] { return valid(col(five), scalar(NaN)); }, at_least_1},
        {"N = NaN on no columns", [] { return valid(dbl(5, 0), scalar(NaN)); }, at_least_1},
    };
}

TEST(Boxtotal, ChecksInOrderWithTheirMessages)
{
    for (const CheckCase& c : checks()) expect_failure(mod, c);
}

// Runs a call that must succeed and returns X's values; no slot is written.
std::vector<double> run(Args a, int nlhs = 0) { return run_in_place(mod, a, 0, nlhs); }

TEST(Boxtotal, WorkedExamples)
{
    // The fraction weighs the last row of the whole window once more; it does not reach for the
    // next row. For N = 2.5, row 0 is 1 + 2 + 0.5*2 = 4 and row 1 is 2 + 3 + 0.5*3 = 6.5. Only
    // rows 0 to 5 - floor(N) are written, so the 5 at the end of that result is the input left in
    // place.
    struct {
        double n;
        std::vector<double> want;
    } table[] = {
        {2, {3, 5, 7, 9, 5}},
        {2.5, {4, 6.5, 9, 11.5, 5}},
        {5, {15, 2, 3, 4, 5}},
        {4.5, {12, 16.5, 3, 4, 5}},
        {1, {1, 2, 3, 4, 5}},
        {1.5, {1.5, 3, 4.5, 6, 7.5}},
        {3.25, {6.75, 10, 13.25, 4, 5}},
    };
    for (auto& t : table) EXPECT_BITS(run(valid(col(five), scalar(t.n))), t.want) << "N = " << t.n;
}

TEST(Boxtotal, RunningSumCarriesRoundingNaNAndInfinity)
{
    // The sum is updated by subtraction, so a special value outlives its window. With Inf in row 1
    // and N = 2, row 1 gives Inf + 3 = Inf, then the leaving row makes the sum Inf - Inf = NaN,
    // which row 2 and row 3 inherit. Row 4 lies past the last full window and keeps its 5.
    struct {
        const char* what;
        std::vector<double> x;
        double n;
        std::vector<double> want;
    } table[] = {
        {"NaN: every later row is NaN", {1, 2, NaN, 4, 5}, 2, {3, NaN, NaN, NaN, 5}},
        {"NaN in the initial partial sum", {NaN, 2, 3, 4, 5}, 3, {NaN, NaN, NaN, 4, 5}},
        {"Inf: infinite while in the window, NaN after", {1, Inf, 3, 4, 5}, 2, {Inf, Inf, NaN, NaN, 5}},
        {"Inf with N = 1 stays Inf: no product term", {1, Inf, 3}, 1, {1, Inf, NaN}},
        {"Inf in the fractional form", {1, Inf, 3, 4, 5}, 2.5, {Inf, Inf, NaN, NaN, 5}},
        // 1e16 + 1 rounds to 1e16; the lost 1 is never recovered, where a
        // recomputed sum would give 2 from row 1 on.
        {"rounding carries forward", {1e16, 1, 1, 1, 1}, 2, {1e16, 1, 1, 1, 1}},
    };
    for (auto& t : table) EXPECT_BITS(run(valid(col(t.x), scalar(t.n))), t.want) << t.what;
}

TEST(Boxtotal, ColumnsAreIndependent)
{
    // The NaN of column 0 does not reach column 1: the sum restarts at 0.
    EXPECT_BITS(run(valid(dbl(5, 2, {1, 2, NaN, 4, 5, 1, 2, 3, 4, 5}), scalar(2))),
                (std::vector<double>{3, NaN, NaN, NaN, 5, 3, 5, 7, 9, 5}));
    // With floor(N) = 1 every row is written, each as x + 0.5*x, and the two rows are just enough
    // for N rounded up.
    EXPECT_BITS(run(valid(dbl(2, 3, {1, 2, 3, 4, 5, 6}), scalar(1.5))),
                (std::vector<double>{1.5, 3, 4.5, 6, 7.5, 9}));
}

TEST(Boxtotal, EmptyAndSmallShapes)
{
    // No columns: every check passes and nothing is written.
    EXPECT_TRUE(run(valid(dbl(5, 0), scalar(4.5))).empty());
    // One row holds a window of N = 1 only: each element keeps its value.
    EXPECT_BITS(run(valid(dbl(1, 2, {4, 7}), scalar(1))), (std::vector<double>{4, 7}));
}

// The stated recurrence, written out plainly.
std::vector<double> reference(std::vector<double> x, double n, int m, int q)
{
    // x is taken by value, so the caller's matrix stays as the input while this copy is
    // overwritten.
    int k = int(std::floor(n));
    double f = n - k;
    for (int c = 0; c < q; c++) {
        double* v = x.data() + c * m;
        double s = 0;
        // Only the first k - 1 rows go in beforehand, since the main loop adds the entering row
        // itself; for k = 1 the sum starts at 0.
        for (int j = 0; j < k - 1; j++) s += v[j];
        for (int i = 0; i <= m - k; i++) {
            // Both rows are read before v[i] is overwritten. With k = 1 the leaving and the
            // entering row are the same element.
            double old = v[i], e = v[i + k - 1], t = s + e;
            // The branch matters for infinite input: 0 * Inf is NaN, so adding f * e for a whole N
            // would spoil an infinite sum.
            v[i] = f == 0 ? t : t + f * e;
            // The subtraction starts from t, not from v[i], which may already hold the fractional
            // term.
            s = t - old;
        }
    }
    return x;
}

TEST(Boxtotal, MatchesTheRecurrenceOnRandomInput)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1e3, 1e3);
    const int m = 40, q = 3;
    // The lengths cover both ends of the range: 1 writes all 40 rows, 39.9 has k = 39 and writes
    // two, and 40 writes only row 0.
    for (double n : {1.0, 2.0, 7.0, 7.3, 39.9, 40.0}) {
        std::vector<double> x(m * q);
        // Dividing by 7 gives values that are rarely exact in binary, so the sums round and a
        // different order of operations can change the result.
        for (double& v : x) v = u(rng) / 7;
        // This is row 13 of column 0. For N = 1 the sum before it is +0, and +0 + -0 gives +0, so
        // the recurrence does not keep the sign.
        x[13] = -0.0;
        EXPECT_BITS(run(valid(dbl(m, q, x), scalar(n))), reference(x, n, m, q)) << "N = " << n;
    }
}

} // namespace
