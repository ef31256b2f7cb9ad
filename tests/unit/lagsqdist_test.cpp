// lagsqdist on the stand-in host: every check in order with its message, the
// printed lines, the worked examples and the edge cases.
#include "testing.h"

#include <random>

using namespace harness;
using namespace lagkit_test;

namespace {

const std::string mod = "lagsqdist";
// Neighbours differ by 1, 2, 3 and 4, so a wrong offset shows in the result: compared with itself,
// an offset of 1 gives the squares 1, 4, 9 and an offset of 2 gives 9, 25, 49.
const std::vector<double> five = {1, 2, 4, 7, 11};

// X = Y = (1, 2, 4, 7, 11), R 3-by-1, LAGS (1, 0): passes every check.
Args valid(Array x = col(five), Array y = col(five), Array r = dbl(3, 1), Array lags = col({1, 0}))
{
    // The order of the adds fixes the positions in a.in: X 0, Y 1, R 2, LAGS 3. run() and the
    // cases that put another handle in R's place rely on R being at 2.
    Args a;
    a.add(std::move(x)).add(std::move(y)).add(std::move(r)).add(std::move(lags));
    return a;
}

// Appends N as the fifth input to a call that has four. The Args come in and go out by value, so
// calls nest without a named variable.
Args with_n(Args a, Array n)
{
    a.add(std::move(n));
    return a;
}

// One more than 2147483647, the largest signed 32-bit value. The cast comes before the shift
// because the result does not fit in a 32-bit int.
const size_t big = size_t(1) << 31;

// A case is its label, a function that builds the inputs, the expected message and, where needed,
// the expected printed text and the number of outputs requested. An entry with two faults fixes
// the order of two tests, since its message names the one that must run first: X int32 with Y char
// expects X's message. Moving a check in the module shows up in these entries.
std::vector<CheckCase> checks()
{
    // An entry for a late test has to pass the earlier ones. The cases that expect a storage
    // message therefore keep R and the offsets small enough for the lengths of X and Y.
    return {
        {"three inputs", [] { Args a = valid(); a.in.pop_back(); return a; },
         "LAGSQDIST takes 4 or 5 input arguments"},
        {"six inputs", [] { Args a = with_n(valid(), scalar(1)); a.add(scalar(1)); return a; },
         "LAGSQDIST takes 4 or 5 input arguments"},
        {"no inputs", [] { return Args{}; }, "LAGSQDIST takes 4 or 5 input arguments"},
        {"three inputs and an output: the input count first", [] { Args a = valid(); a.in.pop_back(); return a; },
         "LAGSQDIST takes 4 or 5 input arguments", "", 1},
        {"an output requested", [] { return valid(); }, "LAGSQDIST returns no output: R is changed in place", "", 1},
        {"two outputs and X int32: the outputs first", [] { return valid(of_class(lkh_int32, 5, 1)); },
         "LAGSQDIST returns no output: R is changed in place", "", 2},
        {"an output, Y too short: nothing printed", [] { return valid(col(five), col({1, 2}), dbl(3, 1), col({3, 0})); },
         "LAGSQDIST returns no output: R is changed in place", "", 1},
        {"X int32, Y char", [] { return valid(of_class(lkh_int32, 5, 1), of_class(lkh_char, 5, 1)); },
         "LAGSQDIST: X should be doubles"},
        {"X complex", [] { return valid(complex_dbl(5, 1, five)); }, "LAGSQDIST: X should be doubles"},
        {"X sparse", [] { return valid(sparse(5, 1, 5)); }, "LAGSQDIST: X should be doubles"},
        {"Y single", [] { return valid(col(five), of_class(lkh_single, 5, 1)); },
         "LAGSQDIST: Y should be doubles"},
        {"R logical", [] { return valid(col(five), col(five), of_class(lkh_logical, 3, 1)); },
         "LAGSQDIST: R should be doubles"},
        {"N char", [] { return with_n(valid(), of_class(lkh_char, 1, 1)); }, "LAGSQDIST: N should double"},
        {"N complex, LAGS int8", [] {
             // N and LAGS both have a wrong class here and N's message is expected, so N is tested
             // before LAGS although it follows it in the input list.
             return with_n(valid(col(five), col(five), dbl(3, 1), of_class(lkh_int8, 2, 1)), complex_dbl(1, 1, {1}));
         }, "LAGSQDIST: N should double"},
        {"N empty", [] { return with_n(valid(), dbl(0, 0)); }, "LAGSQDIST: N should not be empty"},
        {"N 1-by-0", [] { return with_n(valid(), dbl(1, 0)); }, "LAGSQDIST: N should not be empty"},
        {"LAGS int32", [] { return valid(col(five), col(five), dbl(3, 1), of_class(lkh_int32, 2, 1)); },
         "LAGSQDIST: LAGS should be doubles"},
        {"LAGS sparse, X a row", [] { return valid(row(five), col(five), dbl(3, 1), sparse(2, 1, 2)); },
         "LAGSQDIST: LAGS should be doubles"},
        {"X reports 2^31 rows", [] { return valid(reported(big, 1)); }, "LAGSQDIST: matrix too large"},
        {"Y reports 2^31 columns", [] { return valid(col(five), reported(5, big)); }, "LAGSQDIST: matrix too large"},
        {"R reports 2^32 rows", [] { return valid(col(five), col(five), reported(past32(), 1)); },
         "LAGSQDIST: matrix too large"},
        {"LAGS reports 2^31 columns", [] { return valid(col(five), col(five), dbl(3, 1), reported(2, big)); },
         "LAGSQDIST: matrix too large"},
        // Counts that narrow to valid-looking 32-bit sizes must not reach the data.
        {"X reports 2^32 + 5 rows", [] { return valid(reported(past32(5), 1)); }, "LAGSQDIST: matrix too large"},
        {"LAGS reports 2^32 + 2 columns, R 2", [] {
             // Narrowed to 32 bits, 2^32 + 2 becomes 2, which equals R's column count and would
             // pass the later shape test. The size test must look at the full count.
             return valid(col(five), col(five), dbl(3, 2), reported(2, past32(2)));
         }, "LAGSQDIST: matrix too large"},
        {"N reports 2^31 rows but holds nothing", [] { return with_n(valid(), reported(big, 1)); },
         "LAGSQDIST: N should not be empty"},
        {"X a row", [] { return valid(row(five)); }, "LAGSQDIST: X and Y should be column vectors"},
        {"Y with two columns", [] { return valid(col(five), dbl(5, 2)); }, "LAGSQDIST: X and Y should be column vectors"},
        {"R 3 columns, LAGS 3-by-2", [] { return valid(col(five), col(five), dbl(3, 3), dbl(3, 2)); },
         "LAGSQDIST: result and lag matrices should have same number of columns"},
        {"LAGS 3 rows", [] { return valid(col(five), col(five), dbl(3, 1), col({1, 0, 0})); },
         "LAGSQDIST: lags should be a two row matrix"},
        {"LAGS 0-by-1", [] { return valid(col(five), col(five), dbl(3, 1), dbl(0, 1)); },
         "LAGSQDIST: lags should be a two row matrix"},
        {"X 0-by-1", [] { return valid(dbl(0, 1)); }, "LAGSQDIST: one of the input matrices is empty"},
        {"X 0-by-0", [] { return valid(dbl(0, 0)); }, "LAGSQDIST: one of the input matrices is empty"},
        {"Y 0-by-1", [] { return valid(col(five), dbl(0, 1)); }, "LAGSQDIST: one of the input matrices is empty"},
        {"R 0-by-1", [] { return valid(col(five), col(five), dbl(0, 1)); }, "LAGSQDIST: one of the input matrices is empty"},
        {"R 3-by-0, LAGS 2-by-0", [] { return valid(col(five), col(five), dbl(3, 0), dbl(2, 0)); },
         "LAGSQDIST: one of the input matrices is empty"},
        {"negative Y offset", [] { return valid(col(five), col(five), dbl(3, 1), col({1, -1})); },
         "LAGSQDIST: LAGS should be non-negative"},
        {"NaN in the first column", [] { return valid(col(five), col(five), dbl(3, 2), dbl(2, 2, {NaN, 0, 0, 0})); },
         "LAGSQDIST: LAGS should be non-negative"},
        {"-Inf in a later column", [] { return valid(col(five), col(five), dbl(1, 2), dbl(2, 2, {0, 0, 0, -Inf})); },
         "LAGSQDIST: LAGS should be non-negative"},
        {"offset 2^31", [] { return valid(col(five), col(five), dbl(1, 1), col({2147483648.0, 0})); },
         "LAGSQDIST: LAGS should be non-negative"},
        {"Y too short", [] { return with_n(valid(col(five), col(five), dbl(3, 1), col({0, 1})), scalar(2)); },
         "LAGSQDIST: Y data too short", "mr*N: 6, ymax: 1, my: 5\n"},
        {"both too short: Y is tested first", [] { return valid(col(five), col({1, 2}), dbl(3, 1), col({3, 0})); },
         "LAGSQDIST: Y data too short", "mr*N: 3, ymax: 0, my: 2\n"},
        {"X too short", [] { return valid(col(five), col(five), dbl(3, 1), col({3, 2})); },
         "LAGSQDIST: X data too short", "mr*N: 3, xmax: 3, mx: 5\n"},
        {"span beyond 32 bits", [] { return with_n(valid(col(five), col(five), dbl(4, 1), col({0, 0})), scalar(1073741824.0)); },
         "LAGSQDIST: Y data too short", "mr*N: 4294967296, ymax: 0, my: 5\n"},
        {"negative span still compared", [] { return with_n(valid(col(five), col(five), dbl(1, 1), col({0, 9})), scalar(-1)); },
         "LAGSQDIST: Y data too short", "mr*N: -1, ymax: 9, my: 5\n"},
        {"R is X", [] { Args a = valid(col(five), col(five), dbl(5, 1), col({0, 0})); a.in[2] = a.in[0]; return a; },
         "LAGSQDIST: R should not share storage with X or Y"},
        {"R shares Y's storage", [] {
             // r is a second handle on Y's data, so comparing handles would not find the overlap.
             // Both lists are changed because a.in holds the raw handle passed to the module and
             // a.arrays owns it. r.get() has to come before the move.
             Args a = valid(col(five), col(five), dbl(5, 1), col({0, 0}));
             Array r = shared(a.arrays[1]);
             a.in[2] = r.get();
             a.arrays[2] = std::move(r);
             return a;
         }, "LAGSQDIST: R should not share storage with X or Y"},
        {"R over the end of X, in one buffer", [] {
             // X is elements 0 to 4 and R elements 4 to 6, so they share just element 4 and start
             // at different addresses; comparing start pointers would miss it. The buffer goes
             // into a.arrays so that it outlives the lambda together with its views.
             Array all = col({1, 2, 4, 7, 11, 0, 0});
             Args a = valid(view(all, 0, 5, 1), col(five), view(all, 4, 3, 1), col({0, 0}));
             a.arrays.push_back(std::move(all));
             return a;
         }, "LAGSQDIST: R should not share storage with X or Y"},
        {"R over both Y and LAGS: Y first", [] {
             // LAGS is elements 0 and 1, R is 1 to 3 and Y is 2 to 6. R overlaps both, and the
             // message about X or Y must win.
             Array all = col({0, 0, 1, 2, 4, 7, 11});
             Args a = valid(col(five), view(all, 2, 5, 1), view(all, 1, 3, 1), view(all, 0, 2, 1));
             a.arrays.push_back(std::move(all));
             return a;
         }, "LAGSQDIST: R should not share storage with X or Y"},
        {"R is LAGS", [] {
             // R is 2-by-1 because the same handle must also pass as a LAGS of two rows and one
             // column. again(2) appends input 2 once more.
             Args a;
             a.add(col(five)).add(col(five)).add(dbl(2, 1)).again(2);
             return a;
         }, "LAGSQDIST: R should not share storage with LAGS"},
        {"R shares LAGS's storage", [] {
             // The second handle must be made before lags is moved into the call.
             Array lags = col({0, 0});
             Array r = shared(lags);
             return valid(col(five), col(five), std::move(r), std::move(lags));
         }, "LAGSQDIST: R should not share storage with LAGS"},
        // M = zeros (2, 3); lagsqdist (X, 40000 * X, M(:, 2:3), M(:, 1:2)):
        // written in order, R's first column would become LAGS's second.
        {"R and LAGS column slices of one matrix", [] {
             // With zero offsets R's first element is (1 - 40000)^2 = 1599920001. Element 2 of m
             // is both that result and the X offset of the second column, so an offset of about
             // 1.6e9 would be applied to ten samples after the offset checks had passed on the old
             // zeros.
             std::vector<double> x(10), y(10);
             for (int i = 0; i < 10; i++) x[i] = i + 1, y[i] = 40000.0 * (i + 1);
             Array m = dbl(2, 3);
             Args a = valid(col(x), col(y), view(m, 2, 2, 2), view(m, 0, 2, 2));
             a.arrays.push_back(std::move(m));
             return a;
         }, "LAGSQDIST: R should not share storage with LAGS"},
        {"LAGS over R's last element", [] {
             // R is elements 0 to 2 and LAGS is 2 and 3, so the overlap is at R's end and not at
             // its start as in the slices above.
             Array all = dbl(4, 1);
             Args a = valid(col(five), col(five), view(all, 0, 3, 1), view(all, 2, 2, 1));
             a.arrays.push_back(std::move(all));
             return a;
         }, "LAGSQDIST: R should not share storage with LAGS"},
        {"R over LAGS and X too short: the lengths first", [] {
             // LAGS is (3, 0) and R starts at its second element. X would need 3 + 3 = 6 of its 5
             // samples while Y needs 3, so X's length is reported and the overlap is not.
             Array all = col({3, 0, 0, 0});
             Args a = valid(col(five), col(five), view(all, 1, 3, 1), view(all, 0, 2, 1));
             a.arrays.push_back(std::move(all));
             return a;
         }, "LAGSQDIST: X data too short", "mr*N: 3, xmax: 3, mx: 5\n"},
    };
}

TEST(Lagsqdist, ChecksInOrderWithTheirMessages)
{
    for (const CheckCase& c : checks()) expect_failure(mod, c);
}

// Runs a call that must succeed and returns R's values.
std::vector<double> run(Args a, int nlhs = 0) { return run_in_place(mod, a, 2, nlhs); }

TEST(Lagsqdist, WorkedExamples)
{
    // X runs one sample ahead of Y: 2 - 1, 4 - 2 and 7 - 4 give 1, 4, 9.
    EXPECT_BITS(run(valid()), (std::vector<double>{1, 4, 9}));
    // With N = 2 a row of R sums two squares and the next row starts two samples on. Lag column
    // (0, 0) compares equal samples and gives 0, 0. Column (0, 1) gives (1 - 2)^2 + (2 - 4)^2 = 5
    // and (4 - 7)^2 + (7 - 11)^2 = 25.
    EXPECT_BITS(run(with_n(valid(col(five), col(five), dbl(2, 2), dbl(2, 2, {0, 0, 0, 1})), scalar(2))),
                (std::vector<double>{0, 0, 5, 25}));
}

TEST(Lagsqdist, EdgeCases)
{
    // The call changes R, so a row holds a function that builds its own inputs. Offsets are
    // truncated toward zero before the sign matters, which is why -0.5 passes as 0. With N zero,
    // negative or NaN the sum has no terms and R becomes 0. Old values in R must be replaced, not
    // added to.
    struct {
        const char* what;
        std::function<Args()> args;
        std::vector<double> want;
    } table[] = {
        {"X and Y the same handle, zero lags", [] {
             // X and Y are read and not written, so one handle may serve as both; again(0) does
             // that. The sevens in R must all turn into 0.
             Args a;
             a.add(col(five)).again(0).add(dbl(5, 1, {7, 7, 7, 7, 7})).add(col({0, 0}));
             return a;
         }, {0, 0, 0, 0, 0}},
        {"-0.5 and 2.9 truncate to 0 and 2", [] { return valid(col(five), col(five), dbl(3, 1), col({2.9, -0.5})); },
         {9, 25, 49}},
        {"N 2.9 is 2", [] { return with_n(valid(col(five), col(five), dbl(2, 1), col({0, 1})), scalar(2.9)); }, {5, 25}},
        {"N's first element only", [] {
             // With 99 as N the rows would need 198 samples, and -1 would zero R. The 2 in front
             // gives 5 and 25, as in the worked example.
             return with_n(valid(col(five), col(five), dbl(2, 1), col({0, 1})), row({2, 99, -1}));
         }, {5, 25}},
        {"N = 0 zeroes R", [] { return with_n(valid(col(five), col(five), dbl(2, 2, {NaN, 3, 4, 5}), dbl(2, 2, {0, 4, 1, 1})), scalar(0)); },
         {0, 0, 0, 0}},
        {"negative N zeroes R", [] { return with_n(valid(col(five), col(five), dbl(3, 1, {1, 2, 3})), scalar(-3)); }, {0, 0, 0}},
        {"NaN N zeroes R", [] { return with_n(valid(col(five), col(five), dbl(3, 1, {1, 2, 3})), scalar(NaN)); }, {0, 0, 0}},
        {"equality passes: X ends exactly", [] { return valid(col(five), col(five), dbl(3, 1), col({2, 0})); }, {9, 25, 49}},
        {"old NaN in R has no influence", [] { return valid(col(five), col(five), dbl(3, 1, {NaN, NaN, NaN})); }, {1, 4, 9}},
        {"NaN and Inf samples", [] { return valid(col({1, NaN, Inf, 4, 5}), col(five)); }, {NaN, Inf, 0}},
        {"several columns at their own offsets", [] {
             // The last lag column (3, 4) reads X up to index 4 and Y up to index 5, the final
             // element of both: 7 - 0 and 11 - 1 give 49 and 100.
             return with_n(valid(col(five), col({0, 0, 0, 0, 0, 1}), dbl(2, 3), dbl(2, 3, {0, 0, 1, 2, 3, 4})), scalar(1));
         }, {1, 4, 4, 16, 49, 100}},
    };
    for (auto& t : table) EXPECT_BITS(run(t.args()), t.want) << t.what;
}

// R next to LAGS in one buffer, either one first, the later one ending the
// buffer: touching is not sharing; R is written and LAGS keeps its values.
TEST(Lagsqdist, RBesideLagsInOneBufferIsAccepted)
{
    // r_at and lags_at are the element positions where the two views start, and want is the whole
    // buffer after the call. Three elements of R and two of LAGS fill it without a gap.
    struct {
        const char* what;
        size_t r_at, lags_at;
        std::vector<double> want;
    } table[] = {
        {"LAGS then R", 2, 0, {1, 0, 1, 4, 9}},
        {"R then LAGS", 0, 3, {1, 4, 9, 1, 0}},
    };
    for (auto& t : table) {
        // The 7.5 stays in R's part as an old value that the call must overwrite.
        std::vector<double> start(5, 7.5);
        start[t.lags_at] = 1;
        start[t.lags_at + 1] = 0;
        Array all = col(start);
        // In the first row LAGS ends where R begins, at element 2. An overlap test that counted
        // the end position as part of a range would reject this call.
        Array r = view(all, t.r_at, 3, 1), lags = view(all, t.lags_at, 2, 1);
        Array x = col(five);
        Result res = call(mod, 0, {x.get(), x.get(), r.get(), lags.get()});
        ASSERT_FALSE(res.failed) << t.what << ": " << res.error;
        // Reading the parent buffer checks R's results and the untouched LAGS at once.
        EXPECT_BITS(all.values(), t.want) << t.what;
    }
}

TEST(Lagsqdist, MatchesTheFormulaOnRandomInput)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-10, 10);
    for (int n : {1, 2, 3, 7}) {
        // The highest index read is 39 + 7 * 9 - 1 = 101, so 200 samples pass the length checks
        // for all four values of n.
        const int mr = 9, nr = 6, len = 200;
        std::vector<double> x(len), y(len), lags(2 * nr);
        for (double& v : x) v = u(rng);
        for (double& v : y) v = u(rng);
        for (int i = 0; i < nr; i++) {
            // The 0.75 makes truncation visible: 12.75 must act as 12, where rounding would give
            // 13.
            lags[2 * i] = double(rng() % 40) + 0.75;
            lags[2 * i + 1] = double(rng() % 40);
        }
        std::vector<double> want(mr * nr);
        for (int i = 0; i < nr; i++)
            for (int j = 0; j < mr; j++) {
                // The comparison is bit for bit, so the squares are added from k = 0 upwards;
                // another order could round differently.
                double s = 0;
                for (int k = 0; k < n; k++) {
                    double d = x[int(lags[2 * i]) + n * j + k] - y[int(lags[2 * i + 1]) + n * j + k];
                    s += d * d;
                }
                // Columns lie one after the other, mr elements apart, as R is stored.
                want[i * mr + j] = s;
            }
        EXPECT_BITS(run(with_n(valid(col(x), col(y), dbl(mr, nr), dbl(2, nr, lags)), scalar(n))), want) << n;
    }
}

} // namespace
