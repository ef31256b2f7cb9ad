// The weighted difference kernel: each element's window and lagged window
// compared term by term, each term weighted by the window's shape; the
// weighted power at one lag of each frame.
#include "wdiff.h"

#include <stddef.h>

#include "sys.h"
#include "transpose_add.h"

/* Each sum starts from 0 and takes k in increasing order, with the same
   operations on every path: (t*t)*wt[k] for d, (a*a + b*b)*wt[k] for p.
   The vector path only works on several sums side by side. */
static void wdiff_plain(const double* x, const double* starts, int32_t nf, int32_t w, const double* wt,
                        const double* lags, int32_t nl, int32_t pl, double* d, double* p)
{
    for (int32_t j = 0; j < nf; j++) {
        const double* a = x + static_cast<ptrdiff_t>(starts[j]);
        const double* lj = lags + static_cast<ptrdiff_t>(nl) * j;
        for (int32_t i = 0; i < nl; i++) {
            const double* b = a + static_cast<ptrdiff_t>(lj[i]);
            double s = 0.0;
            for (int32_t k = 0; k < w; k++) {
                const double t = a[k] - b[k];
                s += (t * t) * wt[k];
            }
            d[i + static_cast<ptrdiff_t>(nl) * j] = s;
        }
        const double* b = a + static_cast<ptrdiff_t>(lj[pl]);
        double s = 0.0;
        for (int32_t k = 0; k < w; k++) s += (a[k] * a[k] + b[k] * b[k]) * wt[k];
        p[j] = s;
    }
}

#ifdef LAGKIT_X86_AVX2

#include <immintrin.h>

/* 4*NV sums of d (and with POWER of p) side by side, sum 4q + t in lane t
   of vector q: window a[e], lagged window b[e], results to *od[e] (and
   *op[e]). Four terms of a sum at a time from plain loads, transposed into
   its lane; the last w % 4 terms lane by lane. Each vector's four adds per
   step wait on one another, so a group has four vectors of sums in flight:
   sixteen sums of d alone, or eight of d and p. */
template <int NV, bool POWER>
LAGKIT_AVX2 static void group_avx2(const double* const* a, const double* const* b, int32_t w, const double* wt,
                                   double* const* od, double* const* op)
{
    __m256d ad[NV], ap[NV];
    for (int q = 0; q < NV; q++) ad[q] = ap[q] = _mm256_setzero_pd();
    int32_t k = 0;
    for (; k + 4 <= w; k += 4) {
        const __m256d vw = _mm256_loadu_pd(wt + k);
        for (int q = 0; q < NV; q++) {
            __m256d rd[4], rp[4];
            for (int t = 0; t < 4; t++) {
                const __m256d va = _mm256_loadu_pd(a[4 * q + t] + k);
                const __m256d vb = _mm256_loadu_pd(b[4 * q + t] + k);
                const __m256d e = _mm256_sub_pd(va, vb);
                rd[t] = _mm256_mul_pd(_mm256_mul_pd(e, e), vw);
                if (POWER) rp[t] = _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(va, va), _mm256_mul_pd(vb, vb)), vw);
            }
            ad[q] = add_transposed(ad[q], rd);
            if (POWER) ap[q] = add_transposed(ap[q], rp);
        }
    }
    for (; k < w; k++) {
        const __m256d vw = _mm256_broadcast_sd(wt + k);
        for (int q = 0; q < NV; q++) {
            const double* const* aq = a + 4 * q;
            const double* const* bq = b + 4 * q;
            const __m256d va = _mm256_set_pd(aq[3][k], aq[2][k], aq[1][k], aq[0][k]);
            const __m256d vb = _mm256_set_pd(bq[3][k], bq[2][k], bq[1][k], bq[0][k]);
            const __m256d e = _mm256_sub_pd(va, vb);
            ad[q] = _mm256_add_pd(ad[q], _mm256_mul_pd(_mm256_mul_pd(e, e), vw));
            if (POWER)
                ap[q] = _mm256_add_pd(ap[q], _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(va, va), _mm256_mul_pd(vb, vb)), vw));
        }
    }
    for (int q = 0; q < NV; q++) {
        double vd[4], vp[4];
        _mm256_storeu_pd(vd, ad[q]);
        _mm256_storeu_pd(vp, ap[q]);
        for (int t = 0; t < 4; t++) {
            *od[4 * q + t] = vd[t];
            if (POWER) *op[4 * q + t] = vp[t];
        }
    }
}

/* Sums waiting for a group, which may span frames. */
struct waiting {
    const double* a[16];
    const double* b[16];
    double* od[16];
    double* op[16];
    int n;
};

/* Runs the waiting sums (spare lanes repeat the first and write to a sink)
   and empties the list. */
template <bool POWER>
LAGKIT_AVX2 static void flush(waiting* s, int32_t w, const double* wt)
{
    const int group = POWER ? 8 : 16;
    double sink[2];
    for (int e = s->n; e < group; e++) {
        s->a[e] = s->a[0];
        s->b[e] = s->b[0];
        s->od[e] = sink;
        s->op[e] = sink + 1;
    }
    if (POWER) group_avx2<2, true>(s->a, s->b, w, wt, s->od, s->op);
    else group_avx2<4, false>(s->a, s->b, w, wt, s->od, s->op);
    s->n = 0;
}

template <bool POWER>
LAGKIT_AVX2 static LAGKIT_INLINE void add(waiting* s, const double* a, const double* b, double* od, double* op,
                                          int32_t w, const double* wt)
{
    s->a[s->n] = a;
    s->b[s->n] = b;
    s->od[s->n] = od;
    s->op[s->n] = op;
    if (++s->n == (POWER ? 8 : 16)) flush<POWER>(s, w, wt);
}

/* The sums of d alone wait in one list, those of d and p (one a frame) in
   another. */
LAGKIT_AVX2 static void wdiff_avx2(const double* x, const double* starts, int32_t nf, int32_t w, const double* wt,
                                   const double* lags, int32_t nl, int32_t pl, double* d, double* p)
{
    waiting sd, sp;
    sd.n = sp.n = 0;
    for (int32_t j = 0; j < nf; j++) {
        const double* a = x + static_cast<ptrdiff_t>(starts[j]);
        const double* lj = lags + static_cast<ptrdiff_t>(nl) * j;
        double* dj = d + static_cast<ptrdiff_t>(nl) * j;
        for (int32_t i = 0; i < nl; i++) {
            if (i == pl) add<true>(&sp, a, a + static_cast<ptrdiff_t>(lj[i]), dj + i, p + j, w, wt);
            else add<false>(&sd, a, a + static_cast<ptrdiff_t>(lj[i]), dj + i, NULL, w, wt);
        }
    }
    if (sd.n > 0) flush<false>(&sd, w, wt);
    if (sp.n > 0) flush<true>(&sp, w, wt);
}

#endif

void lk_wdiff_path(const double* x, const double* starts, int32_t nf, int32_t w, const double* wt,
                   const double* lags, int32_t nl, int32_t pl, double* d, double* p, bool avx2)
{
#ifdef LAGKIT_X86_AVX2
    if (avx2) {
        wdiff_avx2(x, starts, nf, w, wt, lags, nl, pl, d, p);
        return;
    }
#endif
    (void)avx2;
    wdiff_plain(x, starts, nf, w, wt, lags, nl, pl, d, p);
}

void lk_wdiff(const double* x, const double* starts, int32_t nf, int32_t w, const double* wt, const double* lags,
              int32_t nl, int32_t pl, double* d, double* p)
{
    lk_wdiff_path(x, starts, nf, w, wt, lags, nl, pl, d, p, have_avx2());
}
