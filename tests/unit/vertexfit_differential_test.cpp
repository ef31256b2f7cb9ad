// vertexfit against the plain reference loop, bit for bit, both outputs:
// every build of the module, columns of many lengths (so the vector groups
// end at every place), smooth columns with many minima, flat stretches and
// random values with ties, signed zeros, infinities, NaN and huge values.
#include "differential.h"
#include "reference/vertexfit.h"

#include <cmath>

using namespace harness;
using namespace lagkit_test;

namespace {

std::vector<double> columns(std::mt19937& g, int m, int n, int kind)
{
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> x;
    if (kind == 0) {
        for (int j = 0; j < n; j++)
            for (int i = 0; i < m; i++) x.push_back(std::cos(0.7 * i + j) + 1e-3 * u(g));
    } else if (kind == 1) {
        x = mixed_values(g, size_t(m) * size_t(n));
    } else {
        // Few values and long plateaus: A == 0 and equal neighbours.
        x = mixed_values(g, size_t(m) * size_t(n), {50, 40, 1, 1, 5});
        for (double& v : x)
            if (std::fabs(v) == 3) v = std::copysign(1.7e308, v); // left + right overflows
    }
    return x;
}

TEST(VertexfitDifferential, MatchesTheReferenceLoop)
{
    std::mt19937 g(3);
    for (int m : {3, 4, 5, 6, 7, 8, 9, 10, 13, 64, 101})
        for (int kind : {0, 1, 2}) {
            const int n = 1 + int(g() % 9);
            const std::vector<double> x = columns(g, m, n, kind);
            std::vector<double> val(x.size(), -1.0), off(x.size(), -1.0);
            reference::vertexfit(x.data(), m, n, val.data(), off.data());
            for (const std::string& build : builds("vertexfit")) {
                Args a;
                a.add(dbl(size_t(m), size_t(n), x));
                Result r = call(build, 2, a.in);
                ASSERT_FALSE(r.failed) << build << ": " << r.error;
                EXPECT_EQ(first_mismatch(r.out[0].values(), val), "") << build << ", values, M " << m << ", kind " << kind;
                EXPECT_EQ(first_mismatch(r.out[1].values(), off), "") << build << ", offsets, M " << m << ", kind " << kind;
            }
        }
}

} // namespace
