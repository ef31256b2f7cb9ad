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

static void all_outputs(const double* bq, int32_t q, int32_t ncol, const double* st, int64_t cols, int64_t nc,
                        double* xc)
{
    for (int64_t m0 = 0; m0 < nc; m0 += 64) outputs(bq, q, ncol, st, cols, m0, nc - m0 < 64 ? nc - m0 : 64, xc + m0);
}

#ifdef LAGKIT_X86_AVX2
LAGKIT_AVX2 static void all_outputs_avx2(const double* bq, int32_t q, int32_t ncol, const double* st, int64_t cols,
                                         int64_t nc, double* xc)
{
    for (int64_t m0 = 0; m0 < nc; m0 += 64) outputs(bq, q, ncol, st, cols, m0, nc - m0 < 64 ? nc - m0 : 64, xc + m0);
}
#endif

void lk_decimate(const lk_geometry* g, const double* seg, int64_t nc, double* xc, std::vector<double>* scratch)
{
    const int32_t q = g->q, ncol = g->ntap_cols;
    const double* bq = g->bq.data();
    // The samples laid out q a column, transposed: row p holds seg(i*q + p)
    // for every column i, so that neighbouring outputs read neighbouring
    // elements and run side by side.
    const int64_t cols = nc + ncol - 1;
    scratch->resize(static_cast<size_t>(cols * q));
    double* st = scratch->data();
    for (int64_t i = 0; i < cols; i++)
        for (int32_t p = 0; p < q; p++) st[p * cols + i] = seg[i * q + p];
#ifdef LAGKIT_X86_AVX2
    if (have_avx2()) {
        all_outputs_avx2(bq, q, ncol, st, cols, nc, xc);
        return;
    }
#endif
    all_outputs(bq, q, ncol, st, cols, nc, xc);
}
