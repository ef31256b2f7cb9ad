// spanlow on the stand-in host: every check in order with its message, the
// window rules (clamping, even widths, ties, NaN) and extreme widths.
#include "testing.h"

#include <cmath>

using namespace harness;
using namespace lagkit_test;

namespace {

const std::string mod = "spanlow";
// One more than the largest int32_t. The cases that report this dimension expect the size message
// rather than a shape mismatch, so the size check has to come before the two inputs' sizes are
// compared.
const size_t big = size_t(1) << 31;
// No two values are equal and the lowest, 1, is at position 4, so a wrong window shows as a wrong
// index instead of being hidden by a tie.
const std::vector<double> five = {5, 3, 4, 1, 2};

// X has to be added before INTERVAL: the module tells its inputs apart by position only.
Args pair(Array x, Array interval)
{
    Args a;
    a.add(std::move(x)).add(std::move(interval));
    return a;
}

// A call that passes every check when one output is requested. The count cases change just the
// number of inputs or outputs, so nothing else can cause their failure.
Args valid() { return pair(row(five), row({3, 3, 3, 3, 3})); }

std::vector<CheckCase> checks()
{
    // Cases with two faults pin the order: input count before output count, output count before
    // X's class, X's class before INTERVAL's, and both classes before the row shape. The two class
    // messages differ only in the colon after SPANLOW: with it X was rejected, without it INTERVAL
    // was. X needs one row and at least two columns, so 1-by-1 fails as well.
    return {
        {"one input", [] { Args a = valid(); a.in.pop_back(); return a; }, "SPANLOW requires two input arguments", "", 1},
        {"three inputs", [] { Args a = valid(); a.add(scalar(1)); return a; }, "SPANLOW requires two input arguments", "", 1},
        {"no inputs, no outputs: inputs are counted first", [] { return Args{}; },
         "SPANLOW requires two input arguments", "", 0},
        {"no output requested", [] { return valid(); }, "SPANLOW requires one output argument", "", 0},
        {"two outputs requested", [] { return valid(); }, "SPANLOW requires one output argument", "", 2},
        {"no output, X char", [] { return pair(of_class(lkh_char, 1, 5), row({3, 3, 3, 3, 3})); },
         "SPANLOW requires one output argument", "", 0},
        {"X complex", [] { return pair(complex_dbl(1, 5, five), row({3, 3, 3, 3, 3})); },
         "SPANLOW: X should be matrix of doubles", "", 1},
        {"X int32, INTERVAL single: X first", [] { return pair(of_class(lkh_int32, 1, 5), of_class(lkh_single, 1, 5)); },
         "SPANLOW: X should be matrix of doubles", "", 1},
        {"X sparse", [] { return pair(sparse(1, 5, 1), row({3, 3, 3, 3, 3})); },
         "SPANLOW: X should be matrix of doubles", "", 1},
        {"INTERVAL complex", [] { return pair(row(five), complex_dbl(1, 5, {3, 3, 3, 3, 3})); },
         "SPANLOW X should be matrix of doubles", "", 1},
        {"INTERVAL logical, X a column", [] { return pair(col(five), of_class(lkh_logical, 1, 5)); },
         "SPANLOW X should be matrix of doubles", "", 1},
        {"INTERVAL sparse", [] { return pair(row(five), sparse(1, 5, 1)); }, "SPANLOW X should be matrix of doubles", "", 1},
        {"X reports 2^31 columns", [] { return pair(reported(1, big), row({3, 3, 3, 3, 3})); },
         "SPANLOW: matrix too large", "", 1},
        {"INTERVAL reports 2^31 rows", [] { return pair(row(five), reported(big, 5)); }, "SPANLOW: matrix too large", "", 1},
        {"INTERVAL reports 2^32 + 1 columns", [] { return pair(row(five), reported(1, past32(1))); },
         "SPANLOW: matrix too large", "", 1},
        {"X 1-by-1", [] { return pair(scalar(1), scalar(3)); }, "SPANLOW X should be row vector", "", 1},
        {"X a column", [] { return pair(col(five), col({3, 3, 3, 3, 3})); }, "SPANLOW X should be row vector", "", 1},
        {"X 0-by-5", [] { return pair(dbl(0, 5), dbl(0, 5)); }, "SPANLOW X should be row vector", "", 1},
        {"X 2-by-5", [] { return pair(dbl(2, 5), dbl(2, 5)); }, "SPANLOW X should be row vector", "", 1},
        {"X 1-by-0", [] { return pair(dbl(1, 0), dbl(1, 0)); }, "SPANLOW X should be row vector", "", 1},
        {"INTERVAL 1-by-6", [] { return pair(row(five), row({3, 3, 3, 3, 3, 3})); },
         "SPANLOW: INTERVAL should be of same size as X", "", 1},
        {"INTERVAL 1-by-4", [] { return pair(row(five), row({3, 3, 3, 3})); },
         "SPANLOW: INTERVAL should be of same size as X", "", 1},
        {"INTERVAL 5-by-1", [] { return pair(row(five), col({3, 3, 3, 3, 3})); },
         "SPANLOW: INTERVAL should be of same size as X", "", 1},
        {"INTERVAL 0-by-0", [] { return pair(row(five), dbl(0, 0)); },
         "SPANLOW: INTERVAL should be of same size as X", "", 1},
    };
}

TEST(Spanlow, ChecksInOrderWithTheirMessages)
{
    for (const CheckCase& c : checks()) {
        expect_failure(mod, c);
        // The inputs are built afresh for a second call, whose report shows that no output was
        // created before the check failed.
        Args a = c.args();
        EXPECT_EQ(call(mod, c.nlhs, a.in).report.matrices_created, 0) << c.what << ": created before failing";
    }
}

// Calls with one output (every element starts as the sentinel, so an
// unwritten one shows); the inputs must be left as they were.
std::vector<double> run(const std::vector<double>& x, const std::vector<double>& widths)
{
    Args a = pair(row(x), row(widths));
    auto before = a.snapshot();
    // The sentinel setting outlives the call, so it is put back to 0 straight after it; otherwise
    // later calls would run with it too.
    lkh_set_output_sentinel(1);
    Result r = call(mod, 1, a.in);
    lkh_set_output_sentinel(0);
    EXPECT_FALSE(r.failed) << r.error;
    EXPECT_EQ(a.snapshot(), before) << "an input changed";
    // The one matrix created is the output, and the module must not release it, since it is handed
    // back to the caller.
    EXPECT_EQ(r.report.matrices_created, 1);
    EXPECT_EQ(r.report.matrices_released, 0);
    // The checks above are EXPECT, which carry on after a failure, so a missing output must be
    // caught here before it is read. The empty vector returned matches no expected row.
    if (r.failed || !r.out[0]) return {};
    EXPECT_EQ(r.out[0].m(), 1u);
    EXPECT_EQ(r.out[0].n(), x.size());
    return r.out[0].values();
}

std::vector<double> same(size_t n, double w) { return std::vector<double>(n, w); }

TEST(Spanlow, WindowsTiesAndNaN)
{
    // The wanted values are 1-based positions. A width w is truncated, and the window runs from i
    // - w/2 (integer division) for w elements, cut off at the ends of the row. The element itself
    // is the starting choice and only a strictly lower value replaces it, the leftmost among
    // equals. With width 10 on {3, 1, 2, 1, 5}, element 3 gives 2, the first of the two 1s, but
    // element 4 keeps 4 because the 1 at position 2 is not lower.
    struct {
        const char* what;
        std::vector<double> x, widths, want;
    } table[] = {
        {"width 3 everywhere", five, same(5, 3), {2, 2, 4, 4, 4}},
        {"all equal: each element wins the tie with itself", {1, 1, 1}, same(3, 3), {1, 2, 3}},
        {"two equal minima: the first in the window", {0, 5, 0}, same(3, 3), {1, 1, 3}},
        {"width 2 looks one back, never forward", {4, 3, 2, 1}, same(4, 2), {1, 2, 3, 4}},
        {"width 4 covers i-2 .. i+1", {1, 9, 9, 9, 0}, same(5, 4), {1, 1, 1, 5, 5}},
        {"2.9 truncates to 2", {4, 3, 2, 1}, same(4, 2.9), {1, 2, 3, 4}},
        {"a width of its own per element", five, {1, 3, 5, 0, 2}, {1, 2, 4, 4, 4}},
        {"clamped, not shifted: width 5 at the ends", {9, 8, 7, 1, 0, 6}, same(6, 5), {3, 4, 5, 5, 5, 5}},
        {"width 2N: the first minimum, or the element itself", {3, 1, 2, 1, 5}, same(5, 10), {2, 2, 2, 4, 2}},
        {"NaN is never chosen, nor displaced", {NaN, 1, 2, NaN, 0}, same(5, 3), {1, 2, 2, 4, 5}},
        {"-Inf is the lowest", {0, -Inf, 0}, same(3, 3), {2, 2, 2}},
        {"+Inf is displaced", {Inf, Inf, 7}, same(3, 3), {1, 3, 3}},
        {"width 2^31 - 1 covers everything", {3, 1, 2, 1, 5}, same(5, 2147483647.0), {2, 2, 2, 4, 2}},
        {"width 2^31 - 2 covers everything", {3, 1, 2, 1, 5}, same(5, 2147483646.0), {2, 2, 2, 4, 2}},
    };
    for (auto& t : table) EXPECT_BITS(run(t.x, t.widths), t.want) << t.what;
}

TEST(Spanlow, WidthsWithEmptyOrSingleWindowsGiveTheElementItself)
{
    // Rising and falling X: any window reaching past the element, forward or
    // back, would find a lower value.
    const std::vector<double> own = {1, 2, 3, 4, 5};
    // 0.7 and -0.5 truncate to 0 and 1.9 to 1, which leaves no neighbour in the window. 2147483648
    // is the first width past the int32_t range and must give the element itself, while 2147483647
    // in the table above still covers the whole row.
    for (double w : {0.0, 1.0, -3.0, 0.7, 1.9, -0.5, -2.0, NaN, Inf, -Inf, 1e10, -1e10, 2147483648.0,
                     -2147483647.0, -2147483648.0, -2147483649.0}) {
        // Both directions are needed: a window wrongly taken as width 2 would give 1, 1, 2, 3, 4
        // here, yet would still give 1 to 5 on the falling row, because it only looks back.
        EXPECT_BITS(run({1, 2, 3, 4, 5}, same(5, w)), own) << "width " << w;
        EXPECT_BITS(run({5, 4, 3, 2, 1}, same(5, w)), own) << "width " << w;
    }
}

} // namespace
