// Period candidates from the coarse d/p: the interior local minima between
// the period bounds, each refined on a grid of half lags (d/p half a lag
// either side interpolated from 8 neighbours by a windowed sinc, then a
// parabola through the lowest of the three and its neighbours), scored with
// a small cost per octave; each frame keeps its lk_ncand best.
#include "stages.h"

#include <math.h>


/* Per dip in w->dips: score, lag, sort key. */
enum { dip_score, dip_lag, dip_key, dip_fields };

/* The dip of d/p a (na lags) at row i refined: its value and period in
   full-rate samples. */
static void refine(const lk_geometry* g, const double* a, int32_t na, int32_t i, double* val, double* lag)
{
    const double* half = g->half;
    // d/p at lags -1, -1/2, 0, 1/2, 1 around the dip.
    double ah[5], ak[9];
    for (int t = 0; t < 9; t++) {
        int32_t k = i + t - 4;
        k = k < 0 ? 0 : k > na - 1 ? na - 1 : k;
        ak[t] = a[k];
    }
    ah[0] = a[i - 1];
    ah[2] = a[i];
    ah[4] = a[i + 1];
    double s3 = 0.0, s1 = 0.0;
    for (int t = 0; t < 8; t++) s3 += half[t] * ak[t + 1];
    for (int t = 0; t < 8; t++) s1 += half[t] * ak[t];
    ah[3] = s3;
    ah[1] = s1;
    // The lowest of the middle three (the first of equals, NaN last).
    int c = 1;
    while (c < 4 && ah[c] != ah[c]) c++;
    if (c == 4) c = 1;
    for (int t = c + 1; t < 4; t++)
        if (ah[t] < ah[c]) c = t;
    const double l = ah[c - 1], m = ah[c], r = ah[c + 1];
    const double den = l - 2 * m + r;
    double d = den > 0 ? (l - r) / (2 * den) : 0.0;
    d = lk_max(-1, lk_min(1, d));
    *val = lk_max(0, m - (l - r) * d / 4);
    *lag = (static_cast<double>(g->clo + i) + (static_cast<double>(c - 2) + d) / 2) * g->q;
}

void lk_dips(const lk_geometry* g, int64_t nfc, lk_work* w, double* v, double* ll)
{
    const int32_t na = g->ncl - 1, q = g->q;
    // Rows r0 .. r1 of a frame's d/p: lags whose period lies within a coarse
    // step of the bounds, with a neighbour either side.
    int32_t r0 = -1, r1 = -1;
    for (int32_t i = 1; i < na - 1; i++) {
        const double lq = static_cast<double>(g->clo + i) * q;
        if (lq >= g->lagmin - q && lq <= g->lagmax + q) {
            if (r0 < 0) r0 = i;
            r1 = i;
        }
    }
    for (int64_t e = 0; e < nfc * lk_ncand; e++) {
        v[e] = -HUGE_VAL;
        ll[e] = 0.0;
    }
    if (r0 < 0) return;
    w->dips.resize(static_cast<size_t>(dip_fields) * 2 * (r1 - r0 + 1));
    w->order.resize(static_cast<size_t>(2) * (r1 - r0 + 1));
    for (int64_t jj = 0; jj < nfc; jj++) {
        double* dips = w->dips.data();
        int32_t nd = 0, nlong = 0;
        // The whole window's dips, then the short window's where the
        // coarse pass measured it.
        for (int pass = 0; pass < 1 + w->useshort[jj]; pass++) {
            const double* a = (pass == 0 ? w->a.data() : w->as.data()) + static_cast<ptrdiff_t>(na) * jj;
            for (int32_t i = r0; i <= r1; i++) {
                if (!(a[i] <= a[i - 1] && a[i] < a[i + 1])) continue;
                double val, lag;
                refine(g, a, na, i, &val, &lag);
                // A dip whose refined period lies outside the range is no
                // candidate: clamped to the bound, it would pin the frame
                // there.
                if (!(lag >= g->lagmin && lag <= g->lagmax)) continue;
                // Noise leaves dips at every multiple of the period about
                // equally deep: longer periods pay a small cost per octave.
                const double score = val + (pass == 1 ? lk_short : 0.0) + lk_octave * log2(lag / g->lagmin);
                int32_t slot = nd;
                if (pass == 1) {
                    // A short-window dip near a whole-window one is the same
                    // period: the better of the two stands for both.
                    // (Lags outside 0.96 to 1.04 of this one are far
                    // for certain; the quotient is taken only within.)
                    const double lo = lag * (1 - 4 * lk_near / 3), hi = lag * (1 + 4 * lk_near / 3);
                    int32_t t = 0;
                    while (t < nlong) {
                        const double lt = dips[dip_fields * t + dip_lag];
                        if (lt >= lo && lt <= hi && fabs(lt / lag - 1) < lk_near) break;
                        t++;
                    }
                    if (t < nlong) {
                        if (!(score < dips[dip_fields * t + dip_score])) continue;
                        slot = t;
                    }
                }
                double* dp = dips + dip_fields * slot;
                dp[dip_score] = score;
                dp[dip_lag] = lag;
                // Scores lie in [0, 10): the frame number plus score / 10
                // orders the dips best first, as one key.
                dp[dip_key] = static_cast<double>(jj + 1) + lk_min(score, 9) / 10;
                if (slot == nd) nd++;
            }
            if (pass == 0) nlong = nd;
        }
        if (nd == 0) continue;
        // The lk_ncand best by key (a NaN key last), ties in the order
        // found: each dip goes after every kept one it does not precede,
        // and drops out past the last place.
        int32_t* o = w->order.data();
        int32_t kept = 0;
        for (int32_t x = 0; x < nd; x++) {
            const double kx = dips[dip_fields * x + dip_key];
            int32_t y = kept;
            while (y > 0) {
                const double ky = dips[dip_fields * o[y - 1] + dip_key];
                if (!(kx < ky || (ky != ky && kx == kx))) break;
                y--;
            }
            if (y >= lk_ncand) continue;
            for (int32_t z = kept < lk_ncand ? kept : lk_ncand - 1; z > y; z--) o[z] = o[z - 1];
            o[y] = x;
            if (kept < lk_ncand) kept++;
        }
        for (int32_t k = 0; k < kept; k++) {
            const double* dp = dips + dip_fields * o[k];
            v[k + lk_ncand * jj] = 1 - dp[dip_score];
            ll[k + lk_ncand * jj] = log(dp[dip_lag]);
        }
    }
}
