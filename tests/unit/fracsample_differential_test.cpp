// fracsample against the plain reference loop, bit for bit: every build of
// the module, series of 2 samples and more, positions inside, on whole
// samples, at and around both ends, far outside, -0, NaN, infinities and
// positions beyond the 32-bit range, over samples with special values too.
#include "differential.h"
#include "reference/fracsample.h"

using namespace harness;
using namespace lagkit_test;

namespace {

std::vector<double> positions(std::mt19937& g, int m, size_t k)
{
    const double last = m - 1;
    const double edges[] = {0.0, -0.0, last, last - 1e-12, last - 0.5, last + 1e-12, -1e-300, 0.5, -0.5, 1.0,
                            last - 1, NaN, Inf, -Inf, 1e300, -1e300, 2147483648.0, 4294967296.5, -2147483649.0};
    std::uniform_real_distribution<double> inside(-2, last + 2), far(-1e6, 1e6);
    std::uniform_int_distribution<int> kind(0, 9), whole(-2, m + 1);
    std::uniform_int_distribution<size_t> edge(0, std::size(edges) - 1);
    std::vector<double> p(k);
    for (double& v : p) {
        const int c = kind(g);
        v = c < 5 ? inside(g) : c < 7 ? edges[edge(g)] : c < 8 ? whole(g) : c < 9 ? far(g) : inside(g) * 1e-3;
    }
    return p;
}

TEST(FracsampleDifferential, MatchesTheReferenceLoop)
{
    std::mt19937 g(1083);
    for (int m : {2, 3, 4, 5, 9, 100, 4097})
        for (int kind : {0, 1, 2})
            for (size_t k : {0, 1, 3, 4, 5, 8, 9, 1000}) {
                // Kind 2: mostly signed zeros, where the sign of a zero step shows.
                const std::vector<double> x = kind == 0 ? mixed_values(g, size_t(m), {0, 0, 0, 0, 0})
                                            : kind == 1 ? mixed_values(g, size_t(m))
                                                        : mixed_values(g, size_t(m), {10, 0, 0, 0, 45});
                const std::vector<double> p = positions(g, m, k);
                std::vector<double> want = p;
                reference::fracsample(x.data(), want.data(), m, int32_t(k));
                for (const std::string& build : builds("fracsample")) {
                    Args a;
                    a.add(col(x)).add(dbl(k, 1, p));
                    Result r = call(build, 0, a.in);
                    ASSERT_FALSE(r.failed) << build << ": " << r.error;
                    EXPECT_EQ(first_mismatch(a.arrays[1].values(), want), "") << build << ", M " << m << ", K " << k;
                }
            }
}

} // namespace
