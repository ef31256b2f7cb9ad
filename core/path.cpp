// The best path through each frame's voiced candidates and an unvoiced
// state: b[j] = the voiced state with the best whole-path score at frame j,
// m[j] = that score minus the unvoiced state's.
#include "stages.h"

#include <math.h>

/* States of frame j: 0 is unvoiced (strength u[j]), s = 1..K is voiced
   candidate s (strength v[s-1 + K*j], log-period ll[s-1 + K*j]; -Inf where
   the frame has no such candidate, and then its log-period counts as 0). A
   path's score is the sum of its states' strengths minus, between frames,
   jump * |change of log-period| from voiced to voiced and vuc on a change
   between voiced and unvoiced.
     A(s, j)  = S(s, j) + max over s' of (A(s', j-1) - C(s' -> s))
     Bk(s, j) = max over s' of ((Bk(s', j+1) + S(s', j+1)) - C(s -> s'))
     T(s, j)  = A(s, j) + Bk(s, j)
   with A(s, 0) = S(s, 0), Bk(s, nf-1) = 0, each maximum taken over s' in
   the order 0, 1, .., K keeping the first of equal values. */

/* Strength and log-period of state s in frame j. */
static double strength(const double* v, const double* u, int32_t k, int32_t s, int64_t j)
{
    return s == 0 ? u[j] : v[static_cast<ptrdiff_t>(k) * j + s - 1];
}

static double log_period(const double* v, const double* ll, int32_t k, int32_t s, int64_t j)
{
    if (s == 0) return 0.0;
    const ptrdiff_t e = static_cast<ptrdiff_t>(k) * j + s - 1;
    return v[e] == -HUGE_VAL ? 0.0 : ll[e];
}

/* Cost of going from state a of frame ja to state b of frame jb. */
static double cost(const double* v, const double* ll, int32_t k, int32_t a, int64_t ja, int32_t b, int64_t jb,
                   double jump, double vuc)
{
    if (a == 0 && b == 0) return 0.0;
    if (a == 0 || b == 0) return vuc;
    return jump * fabs(log_period(v, ll, k, b, jb) - log_period(v, ll, k, a, ja));
}

/* The larger of m and c as the maximum keeps it: c replaces m only when
   larger, or when m is NaN. */
static bool better(double c, double m) { return c > m || m != m; }

void lk_path(const double* v, const double* ll, const double* u, int32_t k, int64_t nf, double jump, double vuc,
             double* a, double* bk, double* b, double* m)
{
    const ptrdiff_t ns = static_cast<ptrdiff_t>(k) + 1;
    for (int32_t s = 0; s <= k; s++) a[s] = strength(v, u, k, s, 0);
    for (int64_t j = 1; j < nf; j++)
        for (int32_t s = 0; s <= k; s++) {
            const double* prev = a + ns * (j - 1);
            double best = prev[0] - cost(v, ll, k, 0, j - 1, s, j, jump, vuc);
            for (int32_t f = 1; f <= k; f++) {
                const double c = prev[f] - cost(v, ll, k, f, j - 1, s, j, jump, vuc);
                if (better(c, best)) best = c;
            }
            a[ns * j + s] = strength(v, u, k, s, j) + best;
        }

    // Backward, one frame at a time: next holds Bk of frame j+1, cur of j.
    double* next = bk;
    double* cur = bk + ns;
    for (int32_t s = 0; s <= k; s++) cur[s] = 0.0;
    for (int64_t j = nf - 1; j >= 0; j--) {
        if (j < nf - 1)
            for (int32_t s = 0; s <= k; s++) {
                double best = (next[0] + strength(v, u, k, 0, j + 1)) - cost(v, ll, k, s, j, 0, j + 1, jump, vuc);
                for (int32_t t = 1; t <= k; t++) {
                    const double c = (next[t] + strength(v, u, k, t, j + 1)) - cost(v, ll, k, s, j, t, j + 1, jump, vuc);
                    if (better(c, best)) best = c;
                }
                cur[s] = best;
            }
        const double* aj = a + ns * j;
        const double tu = aj[0] + cur[0];
        int32_t pick = 0;
        double tv = 0.0;
        for (int32_t s = 1; s <= k; s++) {
            const double t = aj[s] + cur[s];
            if (s == 1 || better(t, tv)) {
                tv = t;
                pick = s;
            }
        }
        const bool voiced = pick > 0 && tv > -HUGE_VAL && tv < HUGE_VAL;
        b[j] = voiced ? pick : 0;
        if (m) m[j] = voiced ? tv - tu : -HUGE_VAL;
        double* t = next;
        next = cur;
        cur = t;
    }
}

