// Low-pass filter and decimate: xc(m) = sum over r of S(r, m + r), with
// S(r, i) = sum over p of bq(p, r) * seg(i*q + p), the taps taken q at a
// time (each S summed from 0 in increasing p, the S added in increasing r).
#include "stages.h"
#include "sys.h"

/* Outputs m0 .. m0+nb-1 (nb <= 64) from the transposed samples st (rows of
   cols elements). */
#if defined(__GNUC__) || defined(__clang__)
__attribute__((always_inline))
#endif
static inline void outputs(const double* bq, int32_t q, int32_t ncol, const double* st, int64_t cols, int64_t m0,
                           int64_t nb, double* __restrict acc)
{
    double s[64];
    for (int32_t r = 0; r < ncol; r++) {
        const double* b = bq + static_cast<ptrdiff_t>(r) * q;
        for (int64_t k = 0; k < nb; k++) s[k] = 0.0;
        for (int32_t p = 0; p < q; p++) {
            const double bp = b[p];
            const double* __restrict row = st + p * cols + m0 + r;
            for (int64_t k = 0; k < nb; k++) s[k] += bp * row[k];
        }
        if (r == 0)
            for (int64_t k = 0; k < nb; k++) acc[k] = s[k];
        else
            for (int64_t k = 0; k < nb; k++) acc[k] = acc[k] + s[k];
    }
}

/* Outputs m0 .. m0+nb-1 for blocks of 64: the samples they reach,
   transposed into st (rows of cols = nb + ncol - 1 elements), then summed.
   Sample o of the segment is src[off + o] for lo <= o < hi, 0 elsewhere. */
#if defined(__GNUC__) || defined(__clang__)
__attribute__((always_inline))
#endif
static inline void blocks(const double* bq, int32_t q, int32_t ncol, const double* src, int64_t off, int64_t lo,
                          int64_t hi, int64_t nc, double* st, double* xc)
{
    for (int64_t m0 = 0; m0 < nc; m0 += 64) {
        const int64_t nb = nc - m0 < 64 ? nc - m0 : 64, cols = nb + ncol - 1;
        const int64_t o0 = m0 * q;
        if (o0 >= lo && o0 + cols * q <= hi) {
            const double* s = src + (off + o0);
            for (int64_t i = 0; i < cols; i++)
                for (int32_t p = 0; p < q; p++) st[p * cols + i] = s[i * q + p];
        } else {
            for (int64_t i = 0; i < cols; i++)
                for (int32_t p = 0; p < q; p++) {
                    const int64_t o = o0 + i * q + p;
                    st[p * cols + i] = o >= lo && o < hi ? src[off + o] : 0.0;
                }
        }
        outputs(bq, q, ncol, st, cols, 0, nb, xc + m0);
    }
}

static void all_blocks(const double* bq, int32_t q, int32_t ncol, const double* src, int64_t off, int64_t lo,
                       int64_t hi, int64_t nc, double* st, double* xc)
{
    blocks(bq, q, ncol, src, off, lo, hi, nc, st, xc);
}

#ifdef LAGKIT_X86_AVX2
LAGKIT_AVX2 static void all_blocks_avx2(const double* bq, int32_t q, int32_t ncol, const double* src, int64_t off,
                                        int64_t lo, int64_t hi, int64_t nc, double* st, double* xc)
{
    blocks(bq, q, ncol, src, off, lo, hi, nc, st, xc);
}
#endif

void lk_decimate(const lk_geometry* g, const double* src, int64_t off, int64_t lo, int64_t hi, int64_t nc,
                 double* xc, lk_buf* scratch)
{
    const int32_t q = g->q, ncol = g->ntap_cols;
    scratch->resize(static_cast<size_t>((64 + ncol - 1) * q));
#ifdef LAGKIT_X86_AVX2
    if (have_avx2()) {
        all_blocks_avx2(g->bq.data(), q, ncol, src, off, lo, hi, nc, scratch->data(), xc);
        return;
    }
#endif
    all_blocks(g->bq.data(), q, ncol, src, off, lo, hi, nc, scratch->data(), xc);
}
