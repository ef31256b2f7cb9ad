// Shared parts of the differential tests: random values that make a changed
// operation order, tie rule or NaN rule show, the builds of a module with
// fewer vector paths, and a readable first mismatch.
#ifndef LAGKIT_TESTS_DIFFERENTIAL_H
#define LAGKIT_TESTS_DIFFERENTIAL_H

#include "testing.h"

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

} // namespace lagkit_test

#endif
