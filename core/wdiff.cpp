// The weighted difference kernel: each element's window and lagged window
// compared term by term, each term weighted by the window's shape.
#include "wdiff.h"

#include <stddef.h>

#include "sys.h"

/* Each element is its own sum from 0 in increasing k, with the same
   operations on every path: (t*t)*wt[k] for d and (a*a + b*b)*wt[k] for p.
   The vector path only works on several elements side by side. */
static void wdiff_plain(const double* x, const double* starts, int32_t nf, int32_t w, const double* wt,
                        const double* lags, int32_t nl, double* d, double* p)
{
    for (int32_t j = 0; j < nf; j++) {
        const double* a = x + static_cast<ptrdiff_t>(starts[j]);
        for (int32_t i = 0; i < nl; i++) {
            const double* b = a + static_cast<ptrdiff_t>(lags[i + static_cast<ptrdiff_t>(nl) * j]);
            double sd = 0.0, sp = 0.0;
            for (int32_t k = 0; k < w; k++) {
                const double t = a[k] - b[k];
                sd += (t * t) * wt[k];
                sp += (a[k] * a[k] + b[k] * b[k]) * wt[k];
            }
            d[i + static_cast<ptrdiff_t>(nl) * j] = sd;
            p[i + static_cast<ptrdiff_t>(nl) * j] = sp;
        }
    }
}

#ifdef LAGKIT_X86_AVX2

#include <immintrin.h>

/* acc + r[0] + r[1] + r[2] + r[3] taken the other way round: r[t] holds four
   consecutive terms (k .. k+3) of lane t's sum, and each lane adds its own
   four in increasing k. */
LAGKIT_AVX2 static LAGKIT_INLINE __m256d add_four(__m256d acc, const __m256d* r)
{
    const __m256d t0 = _mm256_unpacklo_pd(r[0], r[1]);
    const __m256d t1 = _mm256_unpackhi_pd(r[0], r[1]);
    const __m256d t2 = _mm256_unpacklo_pd(r[2], r[3]);
    const __m256d t3 = _mm256_unpackhi_pd(r[2], r[3]);
    acc = _mm256_add_pd(acc, _mm256_permute2f128_pd(t0, t2, 0x20));
    acc = _mm256_add_pd(acc, _mm256_permute2f128_pd(t1, t3, 0x20));
    acc = _mm256_add_pd(acc, _mm256_permute2f128_pd(t0, t2, 0x31));
    return _mm256_add_pd(acc, _mm256_permute2f128_pd(t1, t3, 0x31));
}

/* Eight elements of any frames and lags, element 4q + t in lane t of vector
   q: window a[e], lagged window b[e], results to *od[e] and *op[e]. Four
   terms of an element at a time from plain loads, transposed into its lane;
   the last w % 4 terms lane by lane. */
LAGKIT_AVX2 static void group_avx2(const double* const* a, const double* const* b, int32_t w, const double* wt,
                                   double* const* od, double* const* op)
{
    __m256d ad[2], ap[2];
    for (int q = 0; q < 2; q++) ad[q] = ap[q] = _mm256_setzero_pd();
    int32_t k = 0;
    for (; k + 4 <= w; k += 4) {
        const __m256d vw = _mm256_loadu_pd(wt + k);
        for (int q = 0; q < 2; q++) {
            __m256d rd[4], rp[4];
            for (int t = 0; t < 4; t++) {
                const __m256d va = _mm256_loadu_pd(a[4 * q + t] + k);
                const __m256d vb = _mm256_loadu_pd(b[4 * q + t] + k);
                const __m256d e = _mm256_sub_pd(va, vb);
                rd[t] = _mm256_mul_pd(_mm256_mul_pd(e, e), vw);
                rp[t] = _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(va, va), _mm256_mul_pd(vb, vb)), vw);
            }
            ad[q] = add_four(ad[q], rd);
            ap[q] = add_four(ap[q], rp);
        }
    }
    for (; k < w; k++) {
        const __m256d vw = _mm256_broadcast_sd(wt + k);
        for (int q = 0; q < 2; q++) {
            const double* const* aq = a + 4 * q;
            const double* const* bq = b + 4 * q;
            const __m256d va = _mm256_set_pd(aq[3][k], aq[2][k], aq[1][k], aq[0][k]);
            const __m256d vb = _mm256_set_pd(bq[3][k], bq[2][k], bq[1][k], bq[0][k]);
            const __m256d e = _mm256_sub_pd(va, vb);
            ad[q] = _mm256_add_pd(ad[q], _mm256_mul_pd(_mm256_mul_pd(e, e), vw));
            ap[q] = _mm256_add_pd(ap[q], _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(va, va), _mm256_mul_pd(vb, vb)), vw));
        }
    }
    for (int q = 0; q < 2; q++) {
        double td[4], tp[4];
        _mm256_storeu_pd(td, ad[q]);
        _mm256_storeu_pd(tp, ap[q]);
        for (int t = 0; t < 4; t++) {
            *od[4 * q + t] = td[t];
            *op[4 * q + t] = tp[t];
        }
    }
}

/* Every element in groups of eight, which may span frames; the last group's
   spare lanes repeat its first element and write to a sink. */
LAGKIT_AVX2 static void wdiff_avx2(const double* x, const double* starts, int32_t nf, int32_t w, const double* wt,
                                   const double* lags, int32_t nl, double* d, double* p)
{
    const double* a[8];
    const double* b[8];
    double* od[8];
    double* op[8];
    double sink[2];
    int n = 0;
    for (int32_t j = 0; j < nf; j++) {
        const double* xs = x + static_cast<ptrdiff_t>(starts[j]);
        for (int32_t i = 0; i < nl; i++) {
            const ptrdiff_t e = i + static_cast<ptrdiff_t>(nl) * j;
            a[n] = xs;
            b[n] = xs + static_cast<ptrdiff_t>(lags[e]);
            od[n] = d + e;
            op[n] = p + e;
            if (++n == 8) {
                group_avx2(a, b, w, wt, od, op);
                n = 0;
            }
        }
    }
    if (n == 0) return;
    for (int e = n; e < 8; e++) {
        a[e] = a[0];
        b[e] = b[0];
        od[e] = sink;
        op[e] = sink + 1;
    }
    group_avx2(a, b, w, wt, od, op);
}

#endif

void lk_wdiff_path(const double* x, const double* starts, int32_t nf, int32_t w, const double* wt,
                   const double* lags, int32_t nl, double* d, double* p, bool avx2)
{
#ifdef LAGKIT_X86_AVX2
    if (avx2) {
        wdiff_avx2(x, starts, nf, w, wt, lags, nl, d, p);
        return;
    }
#endif
    (void)avx2;
    wdiff_plain(x, starts, nf, w, wt, lags, nl, d, p);
}

void lk_wdiff(const double* x, const double* starts, int32_t nf, int32_t w, const double* wt, const double* lags,
              int32_t nl, double* d, double* p)
{
    lk_wdiff_path(x, starts, nf, w, wt, lags, nl, d, p, have_avx2());
}
