// meanratio on the stand-in host: the checks in order with their messages,
// the worked examples and the rules for values that are not positive.
#include "testing.h"

using namespace harness;
using namespace lagkit_test;

namespace {

// This name selects the module, while its messages call it CUMSUM_INPLACE; the expected texts
// below have to keep that spelling.
const std::string mod = "meanratio";
const size_t big = size_t(1) << 31;

std::vector<CheckCase> checks()
{
    // Entries with two faults show that the class is tested before the size and before emptiness.
    // A count of 2^32 rows would narrow to 0 and look empty, so the size message proves that the
    // full count is tested.
    return {
        {"no inputs", [] { return Args{}; }, "CUMSUM_INPLACE takes 1 input argument"},
        {"two inputs, the second not double", [] { Args a = Args::of(col({1, 2})); a.add(of_class(lkh_char, 1, 1)); return a; },
         "CUMSUM_INPLACE takes 1 input argument"},
        {"two inputs and an output: the input count first", [] { return Args::of(col({1, 2}), col({1, 2})); },
         "CUMSUM_INPLACE takes 1 input argument", "", 1},
        {"an output requested", [] { return Args::of(col({5, 2, 4})); },
         "CUMSUM_INPLACE returns no output: X is changed in place", "", 1},
        {"three outputs and X char: the outputs first", [] { return Args::of(of_class(lkh_char, 3, 1)); },
         "CUMSUM_INPLACE returns no output: X is changed in place", "", 3},
        {"X int32", [] { return Args::of(of_class(lkh_int32, 3, 1)); }, "CUMSUM_INPLACE: X should be doubles"},
        {"X single", [] { return Args::of(of_class(lkh_single, 3, 1)); }, "CUMSUM_INPLACE: X should be doubles"},
        {"X char", [] { return Args::of(of_class(lkh_char, 3, 1)); }, "CUMSUM_INPLACE: X should be doubles"},
        {"X logical", [] { return Args::of(of_class(lkh_logical, 3, 1)); }, "CUMSUM_INPLACE: X should be doubles"},
        {"X complex", [] { return Args::of(complex_dbl(3, 1, {1, 2, 3})); }, "CUMSUM_INPLACE: X should be doubles"},
        {"X sparse", [] { return Args::of(sparse(3, 1, 3)); }, "CUMSUM_INPLACE: X should be doubles"},
        {"X empty and single", [] { return Args::of(of_class(lkh_single, 0, 0)); }, "CUMSUM_INPLACE: X should be doubles"},
        {"X single reporting 2^31 rows", [] { return Args::of(reported(big, 1, lkh_single)); },
         "CUMSUM_INPLACE: X should be doubles"},
        {"X reports 2^31 rows", [] { return Args::of(reported(big, 1)); }, "CUMSUM_INPLACE: matrix too large"},
        {"X reports 2^31 columns", [] { return Args::of(reported(3, big)); }, "CUMSUM_INPLACE: matrix too large"},
        {"X reports 2^32 rows (0 in 32 bits)", [] { return Args::of(reported(past32(), 1)); }, "CUMSUM_INPLACE: matrix too large"},
        {"X 0-by-3", [] { return Args::of(dbl(0, 3)); }, "CUMSUM_INPLACE: input matrix is empty"},
        {"X 3-by-0", [] { return Args::of(dbl(3, 0)); }, "CUMSUM_INPLACE: input matrix is empty"},
        {"X 0-by-0", [] { return Args::of(dbl(0, 0)); }, "CUMSUM_INPLACE: input matrix is empty"},
    };
}

TEST(Meanratio, ChecksInOrderWithTheirMessages)
{
    for (const CheckCase& c : checks()) expect_failure(mod, c);
}

// Runs a call that must succeed on X and returns X's new values: nothing
// printed, created or written into an output slot.
std::vector<double> run(Array x, int nlhs = 0) { return run_in_place(mod, Args::of(std::move(x)), 0, nlhs); }

// Row 0 becomes 1. From row 1 on, a sum collects the positive values, and row j becomes x / (sum /
// j), or 0 if x is not positive, or 1 while the sum is still 0. In the worked example the last row
// has the sum 2 + 4 + 6 = 12 and gives 6 / (12 / 5) = 2.5.
TEST(Meanratio, NormalisesEveryColumnInPlace)
{
    // The largest double below 1. Adding 0.1 three times gives 0.30000000000000004, and dividing
    // that by 3 first leaves the quotient one step under 1. Computing 0.1 * 3 / sum would give
    // exactly 1, so this row fixes the order of the two divisions.
    const double below_one = std::nextafter(1.0, 0.0);
    // In the +Inf row the infinite value gives Inf / (Inf / 2) = NaN, and the finite 2 after it is
    // divided by infinity, which gives 0.
    struct {
        const char* what;
        Array x;
        std::vector<double> want;
    } table[] = {
        {"worked example", col({5, 2, 4, 0, -3, 6}), {1, 1, 4.0 / 3, 0, 0, 2.5}},
        {"sum zero until a late positive value", col({7, 0, -1, 3}), {1, 1, 1, 3}},
        {"the sum divided by the row first: 0.1 / (0.30000000000000004 / 3)", col({5, 0.1, 0.1, 0.1}),
         {1, 1, 1, below_one}},
        {"a 1-by-N matrix is all ones", row({NaN, -5, 3, 0}), {1, 1, 1, 1}},
        {"no positive value below row 0", col({3, 0, -0.0, NaN, -2, -Inf}), {1, 1, 1, 1, 1, 1}},
        {"row 0 is never read", col({NaN, 2, 4}), {1, 1, 4.0 / 3}},
        {"NaN and -0 after a positive value give +0", col({-1, 2, NaN, -0.0, 4}), {1, 1, 0, 0, 4 / 1.5}},
        {"+Inf gives NaN, later finite values 0", col({0, 1, Inf, 2, -1}), {1, 1, NaN, 0, 0}},
        {"columns keep their own sums", dbl(3, 3, {9, 2, 4, 9, 0, 3, Inf, 5, 5}), {1, 1, 4.0 / 3, 1, 1, 2, 1, 1, 1}},
    };
    // t cannot be const, because the row's array is moved into the call and is used up by it.
    for (auto& t : table) {
        std::vector<double> got = run(std::move(t.x));
        EXPECT_BITS(got, t.want) << t.what;
    }
}

TEST(Meanratio, WritesThroughEveryHandleSharingTheData)
{
    Array x = col({5, 2, 4});
    // s is a second handle on x's data. The module is given s and the result is read through x, so
    // a module that copied the data before writing would fail here.
    Array s = shared(x);
    Result r = call(mod, 0, {s.get()});
    ASSERT_FALSE(r.failed) << r.error;
    EXPECT_BITS(x.values(), (std::vector<double>{1, 1, 4.0 / 3}));
}

} // namespace
