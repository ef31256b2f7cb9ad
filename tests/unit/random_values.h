// Random test data for the differential tests: values that make a reordered
// or split sum show, and the special values.
#ifndef LAGKIT_TESTS_RANDOM_VALUES_H
#define LAGKIT_TESTS_RANDOM_VALUES_H

#include "testing.h"

#include <cmath>
#include <random>
#include <vector>

namespace lagkit_test {

// n values: magnitudes from 1e-8 to 1e8 of both signs, repeated values and
// plateaus, +0 and -0, and with specials also NaN, +Inf and -Inf.
inline std::vector<double> random_values(std::mt19937& g, size_t n, bool specials)
{
    std::uniform_real_distribution<double> u(-1, 1);
    std::uniform_int_distribution<int> e(-8, 8), pick(0, 99);
    std::vector<double> v(n);
    for (size_t i = 0; i < n; i++) {
        const int p = pick(g);
        if (i > 0 && p < 10) v[i] = v[i - 1];            // plateau / tie
        else if (specials && p == 10) v[i] = NaN;
        else if (specials && p == 11) v[i] = Inf;
        else if (specials && p == 12) v[i] = -Inf;
        else if (p == 13) v[i] = -0.0;
        else if (p == 14) v[i] = 0.0;
        else v[i] = u(g) * std::pow(10.0, e(g));
    }
    return v;
}

// The first element where got and want differ, as "(row, column): got g,
// want w"; empty when they are the same bit for bit.
inline std::string first_difference(const std::vector<double>& got, const std::vector<double>& want, size_t rows)
{
    if (got.size() != want.size()) return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
    for (size_t e = 0; e < got.size(); e++)
        if (!harness::same_bits({got[e]}, {want[e]}))
            return "(" + std::to_string(e % rows) + ", " + std::to_string(e / rows) + "): got " + show({got[e]}) +
                   ", want " + show({want[e]});
    return "";
}

} // namespace lagkit_test

#endif
