// boxtotal against the plain reference loop, bit for bit, on random matrices
// with NaN, infinities, -0, ties and plateaus: window lengths whole and
// fractional, from 1 row to the whole column, and shapes that leave every
// remainder of the vector paths (rows around blocks of four, column counts
// around the groups of 4 and 16 columns).
#include "differential.h"
#include "reference/boxtotal.h"

#include <cmath>

using namespace harness;
using namespace lagkit_test;

namespace {

// The module file as shipped, and built with fewer vector paths.
const char* const variants[] = {"boxtotal", "boxtotal_noavx2", "boxtotal_nosimd"};

void compare(const char* module, int m, int q, double n, const std::vector<double>& v)
{
    std::vector<double> want = v;
    reference::boxtotal(want.data(), n, m, q);
    Args a;
    a.add(dbl(size_t(m), size_t(q), v)).add(scalar(n));
    Result r = call(module, 0, a.in);
    ASSERT_FALSE(r.failed) << module << ": " << r.error;
    const std::string d = first_difference(a.arrays[0].values(), want, size_t(m));
    EXPECT_EQ(d, "") << module << ", " << m << "x" << q << ", N " << n;
}

TEST(BoxtotalDifferential, MatchesTheReferenceForEveryWindowAndShape)
{
    std::mt19937 g(4);
    for (const char* mod : variants)
        for (int m : {1, 2, 3, 4, 5, 7, 8, 9, 17, 40})
            for (int q : {1, 3, 4, 5, 8, 15, 16, 17, 21, 33})
                for (double n : {1.0, 1.5, 2.0, 2.75, 3.0, 4.0, 5.0, 5.5, 8.0, 9.0, 17.0, m - 0.5, double(m)}) {
                    if (n < 1 || std::ceil(n) > m) continue;
                    compare(mod, m, q, n, random_values(g, size_t(m) * q, (m + q) % 3 != 0));
                }
}

// Long columns of finite values: a sum taken in another order, or a lane
// that drifted to another column, gives another double.
TEST(BoxtotalDifferential, MatchesTheReferenceOnLongFiniteColumns)
{
    std::mt19937 g(5);
    for (const char* mod : variants)
        for (double n : {32.0, 32.5}) compare(mod, 1378, 19, n, random_values(g, size_t(1378) * 19, false));
}

// Short windows keep the rows between entering and leaving in a ring of
// transposed rows; longer ones load both rows from the columns. Windows on
// each side of that limit, windows whose entering rows are the rows being
// written (k <= 4), and columns that end at every offset of a block of four.
TEST(BoxtotalDifferential, MatchesTheReferenceAroundTheRingLength)
{
    std::mt19937 g(6);
    for (const char* mod : variants)
        for (int m : {130, 131, 132, 133, 260})
            for (int q : {4, 7, 16, 20, 35})
                for (double n : {1.0, 2.5, 4.0, 4.5, 5.0, 63.0, 123.0, 124.5, 125.0, 125.5, 126.0, 127.0, 128.5, 129.0, 130.0}) {
                    if (std::ceil(n) > m) continue;
                    compare(mod, m, q, n, random_values(g, size_t(m) * q, q % 2 == 0));
                }
}

} // namespace
