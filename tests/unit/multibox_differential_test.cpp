// multibox against the plain reference loop, bit for bit, on random columns
// with NaN, infinities, -0, ties and plateaus: window lengths and pass
// counts that fill one sweep of passes, part of one and several, both
// output forms, and windows too long for the vector path. A later pass reads
// the rounding residue that an earlier pass leaves in its zero tail, so the
// long finite columns check that the tail is computed as the plain loop does.
#include "differential.h"
#include "reference/multibox.h"

using namespace harness;
using namespace lagkit_test;

namespace {

// The module file as shipped, and built with fewer vector paths.
const char* const variants[] = {"multibox", "multibox_noavx2", "multibox_nosimd"};

void compare(const char* module, int m, int q, int s, int p, bool trimmed, const std::vector<double>& v)
{
    const int rows = trimmed ? m : m + p * (s - 1);
    std::vector<double> want(size_t(rows) * q);
    reference::multibox(v.data(), s, p, want.data(), m, q, trimmed);
    Args a;
    a.add(dbl(size_t(m), size_t(q), v)).add(scalar(s)).add(scalar(p));
    if (trimmed) a.add(dbl(0, 0));
    Result r = call(module, 1, a.in);
    ASSERT_FALSE(r.failed) << module << ": " << r.error;
    ASSERT_EQ(mxGetM(r.slot(0)), size_t(rows));
    const std::string d = first_difference(r.out[0].values(), want, size_t(rows));
    EXPECT_EQ(d, "") << module << ", " << m << "x" << q << ", SMOOTH " << s << ", NPASSES " << p
                     << (trimmed ? ", trimmed" : ", full");
}

TEST(MultiboxDifferential, MatchesTheReferenceForEveryWindowAndPassCount)
{
    std::mt19937 g(6);
    for (const char* mod : variants)
        for (int m : {2, 3, 5, 17, 40})
            for (int q : {1, 3})
                for (int s : {1, 2, 3, 5, 16, 17, 33})
                    for (int p : {1, 2, 3, 4, 5, 8, 9})
                        for (bool trimmed : {false, true})
                            compare(mod, m, q, s, p, trimmed, random_values(g, size_t(m) * q, (m + s + p) % 3 != 0));
}

// Long columns of finite values of mixed size, where every pass leaves a
// residue in its tail; and a window longer than the vector path keeps.
TEST(MultiboxDifferential, MatchesTheReferenceOnLongColumnsAndLongWindows)
{
    std::mt19937 g(7);
    for (const char* mod : variants) {
        for (int p : {1, 4, 6}) compare(mod, 3000, 2, 32, p, p == 6, random_values(g, 6000, false));
        compare(mod, 50, 2, 1500, 2, false, random_values(g, 100, false));
        compare(mod, 50, 1, 1500, 3, true, random_values(g, 50, true));
    }
}

} // namespace
