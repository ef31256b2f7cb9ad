// meanratio against the plain reference loop, bit for bit, on random
// matrices with NaN, infinities, -0, ties and plateaus, in shapes that leave
// every remainder of the vector paths: row counts around the block of four
// rows, column counts that are and are not multiples of four.
#include "differential.h"
#include "reference/meanratio.h"

using namespace harness;
using namespace lagkit_test;

namespace {

// The module file as shipped, and built with fewer vector paths.
const char* const variants[] = {"meanratio", "meanratio_noavx2", "meanratio_nosimd"};

void compare(const char* module, int m, int n, std::vector<double> v)
{
    std::vector<double> want = v;
    reference::meanratio(want.data(), m, n);
    Args a;
    a.add(dbl(size_t(m), size_t(n), v));
    Result r = call(module, 0, a.in);
    ASSERT_FALSE(r.failed) << module << ": " << r.error;
    const std::string d = first_difference(a.arrays[0].values(), want, size_t(m));
    EXPECT_EQ(d, "") << module << ", " << m << "x" << n;
}

TEST(MeanratioDifferential, MatchesTheReferenceInEveryShape)
{
    std::mt19937 g(2);
    for (const char* mod : variants)
        for (int m : {1, 2, 3, 4, 5, 6, 8, 9, 12, 33, 100})
            for (int n : {1, 2, 3, 4, 5, 7, 8, 9, 13, 16})
                for (bool specials : {true, false}) compare(mod, m, n, random_values(g, size_t(m) * n, specials));
}

// Mostly positive values, as a difference function has: every row takes
// its two divisions, and the sums grow over many rows.
TEST(MeanratioDifferential, MatchesTheReferenceOnPositiveColumns)
{
    std::mt19937 g(3);
    for (const char* mod : variants)
        for (int m : {7, 882}) {
            std::vector<double> v = random_values(g, size_t(m) * 11, false);
            for (double& x : v) x = x < 0 ? -x * 1e-3 : x;
            compare(mod, m, 11, v);
        }
}

// A column that stays at 0, NaN or -0 before its first positive value, and
// one whose sum becomes infinite: the 1s before the sum turns positive, the
// NaN of an infinite row and the 0s after it come from the lanes' selects.
TEST(MeanratioDifferential, MatchesTheReferenceAroundTheFirstPositiveValue)
{
    const std::vector<double> v = {
        9, 0, -0.0, NaN, -1, 0, 2, 0, NaN, 3, // 1s, then ratios and 0s
        9, -0.0, NaN, -Inf, 0, 0, -2, -0.0, 0, NaN, // never positive: all 1
        9, 1, 2, Inf, 4, 5, 0, 6, 7, 8, // infinite sum from row 3 on
        NaN, 5, 5, 5, 5, 5, 5, 5, 5, 5}; // a plateau; row 0 is never read
    for (const char* mod : variants) compare(mod, 10, 4, v);
}

} // namespace
