// The coarse pass over a chunk of frames: the signal low-pass filtered and
// decimated, its difference and power summed over blocks of bc coarse
// samples on a fixed grid at every coarse lag, and each frame's window the
// sum of the nbc blocks nearest its own place: d/p per frame and lag, and
// the frame's level.
#include "stages.h"

#include <math.h>

/* First block of the window of the frame centred at ctr for lag L: the
   window and its lagged copy centred on the frame, to the nearest block. */
static int64_t first_block(const lk_geometry* g, double ctr, double lag)
{
    return static_cast<int64_t>(round((ctr / g->q - (g->cwin + lag) / 2) / g->bc));
}

static double coarse_lag(const lk_geometry* g, int32_t i) { return i == 0 ? 0.0 : g->clo + i - 1; }

void lk_coarse(const lk_geometry* g, const lk_channel* ch, int64_t j0, int64_t j1, lk_work* w, double* e,
               unsigned char* bad)
{
    const int64_t nfc = j1 - j0;
    const int32_t ncl = g->ncl, q = g->q;
    const double first = static_cast<double>(g->c0 + j0 * g->hop);
    const double last = static_cast<double>(g->c0 + (j1 - 1) * g->hop);
    // Blocks b0 .. b0+nb-1: the first block falls with the lag and rises
    // with the centre.
    const int64_t b0 = first_block(g, first, coarse_lag(g, ncl - 1));
    const int64_t nb = first_block(g, last, 0.0) - b0 + g->nbc;
    const int64_t m0 = b0 * g->bc, m1 = (b0 + nb) * g->bc + g->chi; // coarse samples m0 .. m1-1
    const int64_t nc = m1 - m0;

    const double* xc;
    if (q > 1) {
        const int64_t a = m0 * q - g->h, b = (m1 - 1) * q + g->h + 1;
        // The taps of the last column reach q-1 samples past b (times 0).
        const int64_t len = (nc + g->ntap_cols - 1) * q;
        w->seg.resize(static_cast<size_t>(len));
        lk_read(ch, a, b, w->seg.data());
        for (int64_t k = b - a; k < len; k++) w->seg[k] = 0.0;
        w->xc.resize(static_cast<size_t>(nc));
        lk_decimate(g, w->seg.data(), nc, w->xc.data(), &w->dec);
        xc = w->xc.data();
    } else {
        w->seg.resize(static_cast<size_t>(nc));
        lk_read(ch, m0, m1, w->seg.data());
        xc = w->seg.data();
    }

    // Block sums at every coarse lag, lag 0 (the level) first.
    w->starts.resize(static_cast<size_t>(nb));
    for (int64_t k = 0; k < nb; k++) w->starts[k] = static_cast<double>(k * g->bc);
    w->lags.resize(static_cast<size_t>(ncl));
    for (int32_t i = 0; i < ncl; i++) w->lags[i] = coarse_lag(g, i);
    w->db.resize(static_cast<size_t>(ncl) * nb);
    w->pb.resize(static_cast<size_t>(ncl) * nb);
    double* db = w->db.data();
    double* pb = w->pb.data();
    lk_diff(xc, w->starts.data(), static_cast<int32_t>(nb), static_cast<int32_t>(g->bc), w->lags.data(), 0, ncl, db,
            pb, 1);

    // Each frame's window: the sum of its nbc blocks, taken in order.
    const int32_t na = ncl - 1;
    w->a.resize(static_cast<size_t>(na) * nfc);
    for (int64_t jj = 0; jj < nfc; jj++) {
        const double ctr = static_cast<double>(g->c0 + (j0 + jj) * g->hop);
        double* aj = w->a.data() + static_cast<ptrdiff_t>(na) * jj;
        for (int32_t i = 0; i < ncl; i++) {
            const int64_t s = first_block(g, ctr, coarse_lag(g, i)) - b0;
            const double* dp = db + i + s * ncl;
            const double* pp = pb + i + s * ncl;
            double d = dp[0], p = pp[0];
            for (int64_t t = 1; t < g->nbc; t++) {
                d = d + dp[t * ncl];
                p = p + pp[t * ncl];
            }
            if (i == 0) e[jj] = p / (2 * g->cwin);
            else aj[i - 1] = p == 0 ? 1.0 : d / p;
        }
    }
    lk_mark_bad(ch, g->c0, g->hop, g->R, j0, j1, bad, &w->pos);
}
