/* The weighted difference kernel of the fine pass (wdiff.cpp). */
#ifndef LAGKIT_CORE_WDIFF_H
#define LAGKIT_CORE_WDIFF_H

#include <stdint.h>

/* d(i, j) = sum over k = 0..w-1 of wt[k] (x[s + k] - x[s + k + L])^2 and
   p(i, j) = sum over k of wt[k] (x[s + k]^2 + x[s + k + L]^2), with
   s = starts[j] and L = lags[i + nl*j], each sum from 0 in increasing k;
   frames as columns of nl-by-nf matrices. Every start and lag a whole
   number with start + lag + w inside x. On the best path this machine
   runs; lk_wdiff_path picks it (the tests run both). */
void lk_wdiff(const double* x, const double* starts, int32_t nf, int32_t w, const double* wt, const double* lags,
              int32_t nl, double* d, double* p);
void lk_wdiff_path(const double* x, const double* starts, int32_t nf, int32_t w, const double* wt,
                   const double* lags, int32_t nl, double* d, double* p, bool avx2);

#endif
