// Plain reference loop of framepath, shared by the differential tests: the
// whole matrices of forward scores A, backward scores Bk and their sum T, as
// the definition states them, then the best voiced state of each frame.
#ifndef LAGKIT_REFERENCE_FRAMEPATH_H
#define LAGKIT_REFERENCE_FRAMEPATH_H

#include <cmath>
#include <cstdint>
#include <vector>

namespace reference {

// v, ll: k-by-nf; u: nf. State 0 is unvoiced, state s = 1..k voiced
// candidate s. b gets the 1-based best voiced state (0 when none has a finite
// score), m its score minus the unvoiced state's (-Inf when b is 0).
inline void framepath(const double* v, const double* ll, const double* u, int32_t k, int32_t nf, double jump,
                      double vuc, double* b, double* m)
{
    if (nf == 0) return;
    const size_t ns = size_t(k) + 1;
    std::vector<double> S(ns * nf), L(ns * nf), A(ns * nf), Bk(ns * nf, 0.0);
    for (int32_t j = 0; j < nf; j++) {
        S[ns * j] = u[j];
        L[ns * j] = 0.0;
        for (int32_t s = 1; s <= k; s++) {
            S[ns * j + s] = v[size_t(k) * j + s - 1];
            L[ns * j + s] = std::isfinite(S[ns * j + s]) ? ll[size_t(k) * j + s - 1] : 0.0;
        }
    }
    // C(from, to) between frames jf and jt.
    auto C = [&](int32_t f, int32_t jf, int32_t t, int32_t jt) {
        if (f == 0 && t == 0) return 0.0;
        if (f == 0 || t == 0) return vuc;
        return jump * std::fabs(L[ns * jt + t] - L[ns * jf + f]);
    };
    // The maximum as Octave's max takes it: NaN only when every value is.
    auto take = [](double c, double& best) {
        if (c > best || std::isnan(best)) best = c;
    };
    for (int32_t s = 0; s <= k; s++) A[s] = S[s];
    for (int32_t j = 1; j < nf; j++)
        for (int32_t s = 0; s <= k; s++) {
            double best = A[ns * (j - 1)] - C(0, j - 1, s, j);
            for (int32_t f = 1; f <= k; f++) take(A[ns * (j - 1) + f] - C(f, j - 1, s, j), best);
            A[ns * j + s] = S[ns * j + s] + best;
        }
    for (int32_t j = nf - 2; j >= 0; j--)
        for (int32_t s = 0; s <= k; s++) {
            double best = (Bk[ns * (j + 1)] + S[ns * (j + 1)]) - C(s, j, 0, j + 1);
            for (int32_t t = 1; t <= k; t++) take((Bk[ns * (j + 1) + t] + S[ns * (j + 1) + t]) - C(s, j, t, j + 1), best);
            Bk[ns * j + s] = best;
        }
    for (int32_t j = 0; j < nf; j++) {
        const double tu = A[ns * j] + Bk[ns * j];
        int32_t pick = 0;
        double tv = -INFINITY;
        for (int32_t s = 1; s <= k; s++) {
            const double t = A[ns * j + s] + Bk[ns * j + s];
            // First of equal values; a NaN gives way to any number.
            if (s == 1 || t > tv || (std::isnan(tv) && !std::isnan(t))) {
                tv = t;
                pick = s;
            }
        }
        const bool voiced = pick > 0 && std::isfinite(tv);
        b[j] = voiced ? pick : 0;
        m[j] = voiced ? tv - tu : -INFINITY;
    }
}

} // namespace reference

#endif
