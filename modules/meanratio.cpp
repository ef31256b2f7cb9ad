// meanratio: every column of X, in place, becomes its cumulative-mean
// normalisation: y(0) = 1, y(j) = c(j) / (S(j) / j) with c(j) = max(x(j), +0)
// and S(j) = c(1) + ... + c(j); y(j) = 1 while S(j) is not positive.
#include "frame.h"

/* Normalises each of the n columns of the m-by-n matrix x in place. Row 0 is
   set to 1 without being read; each later row is read before it is written,
   so one pass suffices. NaN and -0 count as +0. */
static void cumsum_inplace(double* x, int32_t m, int32_t n)
{
    for (int32_t i = 0; i < n; i++) {
        double* col = x + static_cast<ptrdiff_t>(m) * i;
        col[0] = 1.0;
        double s = 0.0;
        for (int32_t j = 1; j < m; j++) {
            const double v = col[j];
            const double c = v > 0.0 ? v : 0.0;
            s += c;
            col[j] = s > 0.0 ? c / (s / static_cast<double>(j)) : 1.0;
        }
    }
}

enum { in_x };

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    (void)nlhs;
    (void)plhs;

    // Check the argument.
    if (nrhs != 1) { mexErrMsgTxt("CUMSUM_INPLACE takes 1 input argument"); return; }
    if (!is_real_double(prhs[in_x])) { mexErrMsgTxt("CUMSUM_INPLACE: X should be doubles"); return; }
    if (too_large(prhs[in_x])) { mexErrMsgTxt("CUMSUM_INPLACE: matrix too large"); return; }
    const int32_t m = static_cast<int32_t>(mxGetM(prhs[in_x]));
    const int32_t n = static_cast<int32_t>(mxGetN(prhs[in_x]));
    if (m == 0 || n == 0) { mexErrMsgTxt("CUMSUM_INPLACE: input matrix is empty"); return; }

    // Do the job, in the caller's matrix.
    cumsum_inplace(mxGetPr(prhs[in_x]), m, n);
}
