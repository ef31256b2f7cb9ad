// Shared parts of the differential tests: random values that make a changed
// operation order, tie rule or NaN rule show, the builds of a module with
// fewer vector paths, and a readable first mismatch.
#ifndef LAGKIT_TESTS_DIFFERENTIAL_H
#define LAGKIT_TESTS_DIFFERENTIAL_H

#include "testing.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace lagkit_test {

// How often each kind of value comes, in percent.
struct Mix {
    int ties = 30;      // one of a few small whole numbers
    int plateau = 10;   // the value before again
    int nan = 4;
    int inf = 2;        // +Inf, and as often -Inf
    int zero = 6;       // +0, and as often -0
};

// len values: the kinds of Mix, the rest spread over magnitudes 1e-8 to 1e8.
inline std::vector<double> mixed_values(std::mt19937& g, size_t len, const Mix& mix = {})
{
    std::uniform_real_distribution<double> u(-1, 1);
    std::uniform_int_distribution<int> e(-8, 8), pick(0, 99), small(-3, 3);
    std::vector<double> v(len);
    for (size_t i = 0; i < len; i++) {
        int p = pick(g);
        if ((p -= mix.ties) < 0) v[i] = small(g);
        else if ((p -= mix.plateau) < 0) v[i] = i ? v[i - 1] : 1.0;
        else if ((p -= mix.nan) < 0) v[i] = NaN;
        else if ((p -= mix.inf) < 0) v[i] = Inf;
        else if ((p -= mix.inf) < 0) v[i] = -Inf;
        else if ((p -= mix.zero) < 0) v[i] = 0.0;
        else if ((p -= mix.zero) < 0) v[i] = -0.0;
        else v[i] = u(g) * std::pow(10.0, e(g));
    }
    return v;
}

// The module file as shipped, and the same source built with plain loops only.
inline std::vector<std::string> builds(const std::string& name)
{
    return {name, name + "_noavx2", name + "_nosimd"};
}

// Empty when got and want are equal bit for bit, else where they first
// differ and how.
inline std::string first_mismatch(const std::vector<double>& got, const std::vector<double>& want)
{
    if (harness::same_bits(got, want)) return "";
    if (got.size() != want.size())
        return "size " + std::to_string(got.size()) + ", the reference gives " + std::to_string(want.size());
    size_t e = 0;
    while (harness::same_bits({got[e]}, {want[e]})) e++;
    return "element " + std::to_string(e) + " is " + show({got[e]}) + ", the reference gives " + show({want[e]});
}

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
