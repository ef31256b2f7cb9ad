// The difference kernel: D(i, j) = sum over k = 0..W-1 of (X[s + k] - X[s + k + L])^2
// and P(i, j) = sum over k of (X[s + k]^2 + X[s + k + L]^2), with s = starts[j]
// and L = lags[lag_step*j + i], each window summed on its own. Frames as
// columns of nl-by-nf matrices d and p (p null when the power is not
// wanted); every start and lag a whole number with start + lag + w inside x.
#include "stages.h"

#include "sys.h"
#include "transpose_add.h"

/* Every element is its own sum, started from 0 and taken in increasing k, so
   the paths below only change which elements are worked on side by side
   (lags of one frame, frames on separate threads), never the order of one
   sum. A frame's window is summed afresh: no running sum crosses frames, so
   a value depends only on the samples its window and lagged window cover. */

/* The plain loops: frames j0 .. j1-1. The lags of frame j are
   lags[lag_step*j .. lag_step*j + nl - 1]; p is null when the power is not
   wanted. Four lags at a time, so that four sums are in flight. */
static void frames_plain(const double* x, const double* starts, const double* lags, ptrdiff_t lag_step,
                         int32_t nl, int32_t w, double* d, double* p, int32_t j0, int32_t j1)
{
    for (int32_t j = j0; j < j1; j++) {
        const double* xs = x + static_cast<ptrdiff_t>(starts[j]);
        const double* lj = lags + lag_step * j;
        double* dj = d + static_cast<ptrdiff_t>(nl) * j;
        double* pj = p ? p + static_cast<ptrdiff_t>(nl) * j : NULL;
        int32_t i = 0;
        for (; i + 4 <= nl; i += 4) {
            const double* b0 = xs + static_cast<ptrdiff_t>(lj[i]);
            const double* b1 = xs + static_cast<ptrdiff_t>(lj[i + 1]);
            const double* b2 = xs + static_cast<ptrdiff_t>(lj[i + 2]);
            const double* b3 = xs + static_cast<ptrdiff_t>(lj[i + 3]);
            double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
            for (int32_t k = 0; k < w; k++) {
                const double a = xs[k];
                const double t0 = a - b0[k], t1 = a - b1[k], t2 = a - b2[k], t3 = a - b3[k];
                s0 += t0 * t0;
                s1 += t1 * t1;
                s2 += t2 * t2;
                s3 += t3 * t3;
            }
            dj[i] = s0;
            dj[i + 1] = s1;
            dj[i + 2] = s2;
            dj[i + 3] = s3;
            if (!pj) continue;
            s0 = s1 = s2 = s3 = 0.0;
            for (int32_t k = 0; k < w; k++) {
                const double aa = xs[k] * xs[k];
                s0 += aa + b0[k] * b0[k];
                s1 += aa + b1[k] * b1[k];
                s2 += aa + b2[k] * b2[k];
                s3 += aa + b3[k] * b3[k];
            }
            pj[i] = s0;
            pj[i + 1] = s1;
            pj[i + 2] = s2;
            pj[i + 3] = s3;
        }
        for (; i < nl; i++) {
            const double* b = xs + static_cast<ptrdiff_t>(lj[i]);
            double s = 0.0, q = 0.0;
            for (int32_t k = 0; k < w; k++) {
                const double t = xs[k] - b[k];
                s += t * t;
                q += xs[k] * xs[k] + b[k] * b[k];
            }
            dj[i] = s;
            if (pj) pj[i] = q;
        }
    }
}

#ifdef LAGKIT_X86_AVX2

#include <immintrin.h>


/* 4*NV consecutive lags of one frame side by side, one per lane: xs is the
   frame's window, xl the lagged window of the first lag (lane t reads
   xl + t). Per k one broadcast of xs[k] serves every lane. */
template <int NV, bool POWER>
LAGKIT_AVX2 static LAGKIT_INLINE void run_avx2(const double* xs, const double* xl, int32_t w, double* dj,
                                                     double* pj)
{
    __m256d ad[NV], ap[NV];
    for (int q = 0; q < NV; q++) ad[q] = ap[q] = _mm256_setzero_pd();
    for (int32_t k = 0; k < w; k++) {
        const __m256d a = _mm256_broadcast_sd(xs + k);
        const __m256d aa = _mm256_mul_pd(a, a);
        for (int q = 0; q < NV; q++) {
            const __m256d b = _mm256_loadu_pd(xl + k + 4 * q);
            const __m256d t = _mm256_sub_pd(a, b);
            ad[q] = _mm256_add_pd(ad[q], _mm256_mul_pd(t, t));
            if (POWER) ap[q] = _mm256_add_pd(ap[q], _mm256_add_pd(aa, _mm256_mul_pd(b, b)));
        }
    }
    for (int q = 0; q < NV; q++) {
        _mm256_storeu_pd(dj + 4 * q, ad[q]);
        if (POWER) _mm256_storeu_pd(pj + 4 * q, ap[q]);
    }
}

template <bool POWER>
LAGKIT_AVX2 static void run_avx2_nv(int nv, const double* xs, const double* xl, int32_t w, double* dj, double* pj)
{
    switch (nv) {
    case 4: run_avx2<4, POWER>(xs, xl, w, dj, pj); break;
    case 3: run_avx2<3, POWER>(xs, xl, w, dj, pj); break;
    default: run_avx2<2, POWER>(xs, xl, w, dj, pj); break;
    }
}

/* 4*NV elements of any frames and lags side by side, element e = 4q + t in
   lane t of vector q, summing over its own window a[e] and lagged window
   b[e]. Four terms of an element are formed at a time from plain loads and
   transposed into its lane; the last w % 4 terms are picked lane by lane.
   Results go to *od[e] and, with POWER, *op[e]. */
template <int NV, bool POWER>
LAGKIT_AVX2 static LAGKIT_INLINE void pairs_avx2(const double* const* a, const double* const* b, int32_t w,
                                                       double* const* od, double* const* op)
{
    __m256d ad[NV], ap[NV];
    for (int q = 0; q < NV; q++) ad[q] = ap[q] = _mm256_setzero_pd();
    int32_t k = 0;
    for (; k + 4 <= w; k += 4) {
        for (int q = 0; q < NV; q++) {
            __m256d rd[4], rp[4];
            for (int t = 0; t < 4; t++) {
                const __m256d va = _mm256_loadu_pd(a[4 * q + t] + k);
                const __m256d vb = _mm256_loadu_pd(b[4 * q + t] + k);
                const __m256d e = _mm256_sub_pd(va, vb);
                rd[t] = _mm256_mul_pd(e, e);
                if (POWER) rp[t] = _mm256_add_pd(_mm256_mul_pd(va, va), _mm256_mul_pd(vb, vb));
            }
            ad[q] = add_transposed(ad[q], rd);
            if (POWER) ap[q] = add_transposed(ap[q], rp);
        }
    }
    for (; k < w; k++) {
        for (int q = 0; q < NV; q++) {
            const double* const* aq = a + 4 * q;
            const double* const* bq = b + 4 * q;
            const __m256d va = _mm256_set_pd(aq[3][k], aq[2][k], aq[1][k], aq[0][k]);
            const __m256d vb = _mm256_set_pd(bq[3][k], bq[2][k], bq[1][k], bq[0][k]);
            const __m256d e = _mm256_sub_pd(va, vb);
            ad[q] = _mm256_add_pd(ad[q], _mm256_mul_pd(e, e));
            if (POWER) ap[q] = _mm256_add_pd(ap[q], _mm256_add_pd(_mm256_mul_pd(va, va), _mm256_mul_pd(vb, vb)));
        }
    }
    for (int q = 0; q < NV; q++) {
        double td[4], tp[4];
        _mm256_storeu_pd(td, ad[q]);
        _mm256_storeu_pd(tp, ap[q]);
        for (int t = 0; t < 4; t++) {
            *od[4 * q + t] = td[t];
            if (POWER) *op[4 * q + t] = tp[t];
        }
    }
}

/* Elements waiting for a full group of pairs_avx2: their windows, lagged
   windows and where their results go. */
struct pending {
    const double* a[16];
    const double* b[16];
    double* od[16];
    double* op[16];
    int count;
};

/* Runs the waiting elements as one group (lanes past them repeat the first
   element and write to a sink) and empties the list. */
LAGKIT_AVX2 static void flush_avx2(pending* pe, int32_t w, bool power)
{
    double sink[2];
    const int group = power ? 8 : 16;
    for (int e = pe->count; e < group; e++) {
        pe->a[e] = pe->a[0];
        pe->b[e] = pe->b[0];
        pe->od[e] = sink;
        pe->op[e] = sink + 1;
    }
    if (power) pairs_avx2<2, true>(pe->a, pe->b, w, pe->od, pe->op);
    else pairs_avx2<4, false>(pe->a, pe->b, w, pe->od, pe->op);
    pe->count = 0;
}

/* Frames j0 .. j1-1: runs of 8 or more consecutive lags (up to 16 at a time)
   with one broadcast per sample; every other element waits for a group of
   16 (8 with the power), which may span frames. */
LAGKIT_AVX2 static void frames_avx2(const double* x, const double* starts, const double* lags, ptrdiff_t lag_step,
                                       int32_t nl, int32_t w, double* d, double* p, int32_t j0, int32_t j1)
{
    const bool power = p != NULL;
    const int group = power ? 8 : 16;
    pending pe;
    pe.count = 0;
    for (int32_t j = j0; j < j1; j++) {
        const double* xs = x + static_cast<ptrdiff_t>(starts[j]);
        const double* lj = lags + lag_step * j;
        double* dj = d + static_cast<ptrdiff_t>(nl) * j;
        double* pj = power ? p + static_cast<ptrdiff_t>(nl) * j : NULL;
        int32_t i = 0;
        while (i < nl) {
            const int32_t l0 = static_cast<int32_t>(lj[i]);
            int32_t run = 1;
            while (run < 16 && i + run < nl && static_cast<int32_t>(lj[i + run]) == l0 + run) run++;
            if (run >= 8) {
                const int nv = static_cast<int>(run / 4);
                if (power) run_avx2_nv<true>(nv, xs, xs + l0, w, dj + i, pj + i);
                else run_avx2_nv<false>(nv, xs, xs + l0, w, dj + i, NULL);
                i += 4 * nv;
                continue;
            }
            pe.a[pe.count] = xs;
            pe.b[pe.count] = xs + l0;
            pe.od[pe.count] = dj + i;
            pe.op[pe.count] = power ? pj + i : NULL;
            if (++pe.count == group) flush_avx2(&pe, w, power);
            i++;
        }
    }
    if (pe.count > 0) flush_avx2(&pe, w, power);
}

#endif

/* Frames j0 .. j1-1 on the best path this machine runs. */
static void frames(const double* x, const double* starts, const double* lags, ptrdiff_t lag_step, int32_t nl,
                   int32_t w, double* d, double* p, int32_t j0, int32_t j1, bool avx2)
{
#ifdef LAGKIT_X86_AVX2
    if (avx2) {
        frames_avx2(x, starts, lags, lag_step, nl, w, d, p, j0, j1);
        return;
    }
#endif
    (void)avx2;
    frames_plain(x, starts, lags, lag_step, nl, w, d, p, j0, j1);
}

/* Terms a thread should have at least, so that starting it pays. */
static const double terms_per_thread = 1e6;

/* What a block of frames needs: framediff's arguments. */
struct frames_job {
    const double* x;
    const double* starts;
    const double* lags;
    ptrdiff_t lag_step;
    int32_t nl, w;
    double *d, *p;
    bool avx2;
};

static void frames_block(void* ctx, int64_t j0, int64_t j1)
{
    const frames_job* f = static_cast<const frames_job*>(ctx);
    frames(f->x, f->starts, f->lags, f->lag_step, f->nl, f->w, f->d, f->p, static_cast<int32_t>(j0),
           static_cast<int32_t>(j1), f->avx2);
}

/* Large calls are shared among up to `threads` threads, the caller's among
   them, each taking small blocks of frames as it comes free (so a thread
   that the system delays holds up no one); every element is computed the
   same way whichever thread does it. */
void lk_diff(const double* x, const double* starts, int32_t nf, int32_t w, const double* lags, ptrdiff_t lag_step,
             int32_t nl, double* d, double* p, int32_t threads)
{
    const bool avx2 = have_avx2();
    const double terms = static_cast<double>(nl) * nf * w * (p ? 2 : 1);
    int32_t t = threads;
    if (t > nf) t = nf;
    if (t > terms / terms_per_thread) t = static_cast<int32_t>(terms / terms_per_thread);
    if (t <= 1) {
        frames(x, starts, lags, lag_step, nl, w, d, p, 0, nf, avx2);
        return;
    }
    // About eight blocks per thread.
    const int32_t chunk = nf / (8 * t) > 1 ? nf / (8 * t) : 1;
    frames_job job = {x, starts, lags, lag_step, nl, w, d, p, avx2};
    share_work(nf, chunk, t, frames_block, &job);
}

void lk_diff_path(const double* x, const double* starts, int32_t nf, int32_t w, const double* lags,
                  ptrdiff_t lag_step, int32_t nl, double* d, double* p, bool avx2)
{
    frames(x, starts, lags, lag_step, nl, w, d, p, 0, nf, avx2 && have_avx2());
}
