// The coarse pass over a chunk of frames: the signal low-pass filtered and
// decimated, its difference and power summed over blocks of bc coarse
// samples on a fixed grid at every coarse lag, and each frame's window the
// sum of the nbc blocks nearest its own place: d/p per frame and lag, the
// same over the short window (the middle nbs of those blocks), and the
// frame's level.
#include "stages.h"
#include "sys.h"

#include <math.h>

/* A body compiled into both a plain and an AVX2 function. */
#if defined(__GNUC__) || defined(__clang__)
#define LAGKIT_INLINE_ANY inline __attribute__((always_inline))
#else
#define LAGKIT_INLINE_ANY inline
#endif

/* First block of the window of the frame centred at ctr for lag L: the
   window and its lagged copy centred on the frame, to the nearest block. */
static int64_t first_block(const lk_geometry* g, double ctr, double lag)
{
    return static_cast<int64_t>(round((ctr / g->q - (g->cwin + lag) / 2) / g->bc));
}

static double coarse_lag(const lk_geometry* g, int32_t i) { return i == 0 ? 0.0 : g->clo + i - 1; }

/* fb[lo+1 .. hi-1] from fb[lo] and fb[hi]: the first block never rises with
   the lag (every step of its formula keeps the order), so where both ends
   agree so does everything between them. */
static void fill_blocks(const lk_geometry* g, double ctr, int32_t lo, int32_t hi, int64_t* fb)
{
    if (hi - lo < 2) return;
    if (fb[lo] == fb[hi]) {
        for (int32_t i = lo + 1; i < hi; i++) fb[i] = fb[lo];
        return;
    }
    const int32_t mid = lo + (hi - lo) / 2;
    fb[mid] = first_block(g, ctr, coarse_lag(g, mid));
    fill_blocks(g, ctr, lo, mid, fb);
    fill_blocks(g, ctr, mid, hi, fb);
}

/* dsum, psum at every coarse lag: the sums of nb blocks of db, pb from each
   lag's first block fb (counted from block b0). Runs of lags that share their
   first block are summed side by side, each sum block by block in order. */
static LAGKIT_INLINE_ANY void block_sums(int32_t ncl, const int64_t* fb, const double* db, const double* pb,
                                         int64_t b0, int64_t nb, double* __restrict dsum, double* __restrict psum)
{
    for (int32_t i = 0; i < ncl;) {
        int32_t i1 = i + 1;
        while (i1 < ncl && fb[i1] == fb[i]) i1++;
        const ptrdiff_t off = static_cast<ptrdiff_t>(fb[i] - b0) * ncl;
        const double* __restrict dp = db + off;
        const double* __restrict pp = pb + off;
        for (int32_t k = i; k < i1; k++) {
            dsum[k] = dp[k];
            psum[k] = pp[k];
        }
        for (int64_t t = 1; t < nb; t++) {
            const double* __restrict dt = dp + t * ncl;
            const double* __restrict pt = pp + t * ncl;
            for (int32_t k = i; k < i1; k++) {
                dsum[k] = dsum[k] + dt[k];
                psum[k] = psum[k] + pt[k];
            }
        }
        i = i1;
    }
}

/* d/p at lags 1 .. ncl-1 into r (1 where the power is 0); the lowest. */
static LAGKIT_INLINE_ANY double ratios(int32_t ncl, const double* dsum, const double* psum, double* __restrict r)
{
    double low = HUGE_VAL;
    for (int32_t k = 1; k < ncl; k++) {
        const double q = dsum[k] / psum[k];
        r[k - 1] = psum[k] == 0 ? 1.0 : q;
        low = r[k - 1] < low ? r[k - 1] : low;
    }
    return low;
}

/* d/p of frames j0 .. j0+nfc-1 at every coarse lag (into w->a) and their
   levels e, from the block sums db, pb of blocks b0 on. The first block
   falls in steps as the lag grows: runs of lags share it, and their sums
   run side by side (each sum still taken block by block in order). */
static LAGKIT_INLINE_ANY void window_sums(const lk_geometry* g, int64_t j0, int64_t nfc, int64_t b0,
                                          const double* db, const double* pb, lk_work* w, double* e, double* es,
                                          double* sp)
{
    const int32_t ncl = g->ncl, na = ncl - 1;
    int64_t* fb = w->fb.data();
    double* __restrict dsum = w->d.data();
    double* __restrict psum = w->p.data();
    // The short window: the middle nbs blocks of the nbc, from s0.
    const int64_t s0 = (g->nbc - g->nbs) / 2;
    for (int64_t jj = 0; jj < nfc; jj++) {
        const double ctr = static_cast<double>(g->c0 + (j0 + jj) * g->hop);
        fb[0] = first_block(g, ctr, coarse_lag(g, 0));
        fb[ncl - 1] = first_block(g, ctr, coarse_lag(g, ncl - 1));
        fill_blocks(g, ctr, 0, ncl - 1, fb);
        block_sums(ncl, fb, db, pb, b0, g->nbc, dsum, psum);
        e[jj] = psum[0] / (2 * g->cwin);
        const double low = ratios(ncl, dsum, psum, w->a.data() + static_cast<ptrdiff_t>(na) * jj);
        // The short window's candidates only where the whole window has no
        // clear dip; where it has one, the short window's lowest d/p tells
        // whether the frame's centre is itself periodic (the level cue).
        w->useshort[jj] = !(low < lk_clear);
        block_sums(ncl, fb, db, pb, b0 - s0, g->nbs, dsum, psum);
        // Its level alone is the sum at lag 0.
        es[jj] = psum[0] / (2 * g->nbs * g->bc);
        const double slow = ratios(ncl, dsum, psum, w->as.data() + static_cast<ptrdiff_t>(na) * jj);
        sp[jj] = w->useshort[jj] ? 1.0 : slow;
    }
}

static void window_sums_plain(const lk_geometry* g, int64_t j0, int64_t nfc, int64_t b0, const double* db,
                              const double* pb, lk_work* w, double* e, double* es, double* sp)
{
    window_sums(g, j0, nfc, b0, db, pb, w, e, es, sp);
}

#ifdef LAGKIT_X86_AVX2
LAGKIT_AVX2 static void window_sums_avx2(const lk_geometry* g, int64_t j0, int64_t nfc, int64_t b0, const double* db,
                                         const double* pb, lk_work* w, double* e, double* es, double* sp)
{
    window_sums(g, j0, nfc, b0, db, pb, w, e, es, sp);
}
#endif

void lk_coarse(const lk_geometry* g, const lk_channel* ch, int64_t j0, int64_t j1, lk_work* w, double* e,
               double* es, double* sp, unsigned char* bad)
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
        const double* base = lk_view_all(ch);
        w->xc.resize(static_cast<size_t>(nc));
        if (base) {
            const int64_t n = ch->x->n;
            lk_decimate(g, base, a, a < 0 ? -a : 0, (b < n ? b : n) - a, nc, w->xc.data(), &w->dec);
        } else {
            w->seg.resize(static_cast<size_t>(b - a));
            lk_read(ch, a, b, w->seg.data());
            lk_decimate(g, w->seg.data(), 0, 0, b - a, nc, w->xc.data(), &w->dec);
        }
        xc = w->xc.data();
    } else {
        xc = lk_view(ch, m0, m1);
        if (!xc) {
            w->seg.resize(static_cast<size_t>(nc));
            lk_read(ch, m0, m1, w->seg.data());
            xc = w->seg.data();
        }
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
    w->a.resize(static_cast<size_t>(ncl - 1) * nfc);
    w->as.resize(static_cast<size_t>(ncl - 1) * nfc);
    w->fb.resize(static_cast<size_t>(ncl));
    w->useshort.resize(static_cast<size_t>(nfc));
    w->d.resize(static_cast<size_t>(ncl));
    w->p.resize(static_cast<size_t>(ncl));
#ifdef LAGKIT_X86_AVX2
    if (have_avx2()) window_sums_avx2(g, j0, nfc, b0, db, pb, w, e, es, sp);
    else
#endif
        window_sums_plain(g, j0, nfc, b0, db, pb, w, e, es, sp);
    lk_mark_bad(ch, g->c0, g->hop, g->R, j0, j1, bad, &w->pos);
    w->xcp = xc;
    w->xm0 = m0;
    w->xnc = nc;
}
