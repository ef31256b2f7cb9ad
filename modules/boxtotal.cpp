// boxtotal: X(i, c) = X(i, c) + ... + X(i+k-1, c) over a forward window of
// N = k + f rows, the fraction f weighting the window's last element; X is
// overwritten in place and its last k-1 rows keep their values.
#include "frame.h"

#include <math.h>

/* Running window sums down each of the q columns of the m-by-q matrix x, in
   place. The sum s is updated by the entering and the leaving element and
   never recomputed, so rounding, NaN and infinities carry forward along a
   column. Needs 1 <= floor(n) <= m. */
static void rsmth(double* x, double n, int32_t m, int32_t q)
{
    const int32_t k = static_cast<int32_t>(floor(n));
    const double f = n - k;
    const bool integral = f == 0.0;
    for (int32_t c = 0; c < q; c++) {
        double* col = x + static_cast<ptrdiff_t>(m) * c;
        double s = 0.0;
        for (int32_t j = 0; j < k - 1; j++) s = s + col[j];
        // Row i is read before it is written; the entering row i+k-1 is not
        // yet overwritten.
        for (int32_t i = 0; i <= m - k; i++) {
            const double old = col[i];
            const double e = col[i + k - 1];
            const double t = s + e;
            // Without a product term an infinite e stays infinite (no inf * 0).
            col[i] = integral ? t : t + f * e;
            s = t - old;
        }
    }
}

enum { in_x, in_n };

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    (void)nlhs;
    (void)plhs;

    // Check the arguments.
    if (nrhs != 2) { mexErrMsgTxt("BOXTOTAL takes 2 input arguments"); return; }
    if (!is_real_double(prhs[in_x])) { mexErrMsgTxt("BOXTOTAL: X should be doubles"); return; }
    if (!is_real_double(prhs[in_n])) { mexErrMsgTxt("BOXTOTAL: N should be doubles"); return; }
    if (too_large(prhs[in_x]) || too_large(prhs[in_n])) { mexErrMsgTxt("BOXTOTAL: matrix too large"); return; }

    const int32_t m = static_cast<int32_t>(mxGetM(prhs[in_x]));
    const int32_t q = static_cast<int32_t>(mxGetN(prhs[in_x]));
    const int64_t n_count = static_cast<int64_t>(mxGetM(prhs[in_n])) * static_cast<int64_t>(mxGetN(prhs[in_n]));
    if (n_count != 1) { mexErrMsgTxt("BOXTOTAL: N should be a scalar"); return; }

    double* x = mxGetPr(prhs[in_x]);
    const double n = mxGetPr(prhs[in_n])[0];
    // A NaN n passes this ordered comparison and is caught below.
    if (ceil(n) > m) { mexErrMsgTxt("BOXTOTAL: X should have at least N rows"); return; }
    // The window must hold at least one row: a smaller n would start it
    // before the first row of a column.
    if (!(n >= 1.0)) { mexErrMsgTxt("BOXTOTAL: N should be at least 1"); return; }

    // Do the job.
    rsmth(x, n, m, q);
}
