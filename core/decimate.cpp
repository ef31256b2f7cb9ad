// Low-pass filter and decimate: xc(m) = sum over r of S(r, m + r), with
// S(r, i) = sum over p of bq(p, r) * seg(i*q + p), the taps taken q at a
// time (each S summed from 0 in increasing p, the S added in increasing r).
#include "stages.h"

void lk_decimate(const lk_geometry* g, const double* seg, int64_t nc, double* xc, std::vector<double>* scratch)
{
    (void)scratch;
    const int32_t q = g->q, ncol = g->ntap_cols;
    const double* bq = g->bq.data();
    for (int64_t m = 0; m < nc; m++) {
        double acc = 0.0;
        for (int32_t r = 0; r < ncol; r++) {
            const double* s = seg + (m + r) * q;
            const double* b = bq + static_cast<ptrdiff_t>(r) * q;
            double t = 0.0;
            for (int32_t p = 0; p < q; p++) t += b[p] * s[p];
            acc = r == 0 ? t : acc + t;
        }
        xc[m] = acc;
    }
}
