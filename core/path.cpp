// The best path through each frame's voiced candidates and an unvoiced
// state: b[j] = the voiced state with the best whole-path score at frame j,
// m[j] = that score minus the unvoiced state's.
#include "stages.h"

#include <math.h>

/* States of frame j: 0 is unvoiced (strength u[j]), s = 1..K is voiced
   candidate s (strength v[s-1 + K*j], log-period ll[s-1 + K*j]; -Inf where
   the frame has no such candidate, and then its log-period counts as 0). A
   path's score is the sum of its states' strengths minus, between frames,
   jump * max(0, |change of log-period| - free) from voiced to voiced and
   vuc on a change between voiced and unvoiced. free is the change a
   contour may make in one frame at no cost (the fastest glide followed
   freely, per second, times the hop), so that what costs is how fast f0
   moves rather than how far; 0 charges every change.
     A(s, j)  = S(s, j) + max over s' of (A(s', j-1) - C(s' -> s))
     Bk(s, j) = max over s' of ((Bk(s', j+1) + S(s', j+1)) - C(s -> s'))
     T(s, j)  = A(s, j) + Bk(s, j)
   with A(s, 0) = S(s, 0), Bk(s, nf-1) = 0, each maximum taken over s' in
   the order 0, 1, .., K keeping the first of equal values. */

/* Strengths st[0..k] and log-periods lp[0..k] of the states of frame j. */
static void frame_states(const double* v, const double* ll, const double* u, int32_t k, int64_t j, double* st,
                         double* lp)
{
    st[0] = u[j];
    lp[0] = 0.0;
    const double* vj = v + static_cast<ptrdiff_t>(k) * j;
    const double* lj = ll + static_cast<ptrdiff_t>(k) * j;
    for (int32_t s = 1; s <= k; s++) {
        st[s] = vj[s - 1];
        lp[s] = vj[s - 1] == -HUGE_VAL ? 0.0 : lj[s - 1];
    }
}

/* Cost of going from state a (log-period la) to state b (lb) of the next
   frame. */
static inline double cost(int32_t a, double la, int32_t b, double lb, double jump, double free, double vuc)
{
    if (a == 0 && b == 0) return 0.0;
    if (a == 0 || b == 0) return vuc;
    double d = fabs(lb - la);
    if (free > 0) d = d > free ? d - free : 0.0;
    return jump * d;
}

/* The larger of m and c as the maximum keeps it: c replaces m only when
   larger, or when m is NaN. */
static bool better(double c, double m) { return c > m || m != m; }

void lk_path(const double* v, const double* ll, const double* u, int32_t k, int64_t nf, double jump, double vuc,
             double* a, double* bk, double* b, double* m)
{
    lk_path_free(v, ll, u, k, nf, jump, 0.0, vuc, a, bk, b, m);
}

void lk_path_free(const double* v, const double* ll, const double* u, int32_t k, int64_t nf, double jump,
                  double free, double vuc, double* a, double* bk, double* b, double* m)
{
    const ptrdiff_t ns = static_cast<ptrdiff_t>(k) + 1;
    double* sp = bk + 2 * ns; // states of one frame and of the next
    double* lpp = bk + 3 * ns;
    double* sc = bk + 4 * ns;
    double* lpc = bk + 5 * ns;
    if (nf == 0) return;
    frame_states(v, ll, u, k, 0, sc, lpc);
    for (int32_t s = 0; s <= k; s++) a[s] = sc[s];
    for (int64_t j = 1; j < nf; j++) {
        for (int32_t s = 0; s <= k; s++) lpp[s] = lpc[s];
        frame_states(v, ll, u, k, j, sc, lpc);
        const double* prev = a + ns * (j - 1);
        for (int32_t s = 0; s <= k; s++) {
            double best = prev[0] - cost(0, lpp[0], s, lpc[s], jump, free, vuc);
            for (int32_t f = 1; f <= k; f++) {
                const double c = prev[f] - cost(f, lpp[f], s, lpc[s], jump, free, vuc);
                if (better(c, best)) best = c;
            }
            a[ns * j + s] = sc[s] + best;
        }
    }

    // Backward, one frame at a time: next holds Bk of frame j+1, cur of j;
    // sp, lpp the states of frame j+1, sc, lpc those of frame j.
    double* next = bk;
    double* cur = bk + ns;
    for (int32_t s = 0; s <= k; s++) cur[s] = 0.0;
    frame_states(v, ll, u, k, nf - 1, sc, lpc);
    for (int64_t j = nf - 1; j >= 0; j--) {
        if (j < nf - 1) {
            for (int32_t s = 0; s <= k; s++) {
                sp[s] = sc[s];
                lpp[s] = lpc[s];
            }
            frame_states(v, ll, u, k, j, sc, lpc);
            for (int32_t s = 0; s <= k; s++) {
                double best = (next[0] + sp[0]) - cost(s, lpc[s], 0, lpp[0], jump, free, vuc);
                for (int32_t t = 1; t <= k; t++) {
                    const double c = (next[t] + sp[t]) - cost(s, lpc[s], t, lpp[t], jump, free, vuc);
                    if (better(c, best)) best = c;
                }
                cur[s] = best;
            }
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
