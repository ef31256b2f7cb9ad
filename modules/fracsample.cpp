// fracsample: IDX(i) = X at the 0-based position IDX(i), linearly interpolated
// inside X and extrapolated along the first or last segment outside; IDX is
// overwritten in place.
#include "frame.h"

#include <math.h>

/* Replaces each of the k positions in idx by the value of the m samples of x
   (m >= 2) there. With f = floor(p):
     f < 0:             x[0] + p * (x[1] - x[0])
     0 <= f <= m-2:     x[f] + (p - f) * (x[f+1] - x[f])
     f >= m-1:          x[m-1] + (p - m + 1) * (x[m-1] - x[m-2])
   The segment is chosen on the double position itself (p < 0, p < m-1), which
   is the same test as on f, so f is only converted to an integer when it
   indexes inside x. Infinite and huge positions extrapolate like any far
   position; NaN takes the last branch and gives NaN. */
static void fracsample(const double* x, double* idx, int32_t m, int32_t k)
{
    const double last = static_cast<double>(m) - 1.0;
    for (int32_t i = 0; i < k; i++) {
        const double p = idx[i];
        double v;
        if (p < 0.0) {
            v = x[0] + p * (x[1] - x[0]);
        } else if (p < last) {
            const int32_t f = static_cast<int32_t>(floor(p));
            v = x[f] + (p - f) * (x[f + 1] - x[f]);
        } else {
            v = x[m - 1] + (p - m + 1) * (x[m - 1] - x[m - 2]);
        }
        idx[i] = v;
    }
}

enum { in_x, in_idx };

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    (void)nlhs;
    (void)plhs;

    // Check the arguments.
    if (nrhs != 2) { mexErrMsgTxt("FRACSAMPLE takes 2 input arguments"); return; }
    if (!is_real_double(prhs[in_x])) { mexErrMsgTxt("FRACSAMPLE: X should be doubles"); return; }
    // This message names Y although it is raised for IDX.
    if (!is_real_double(prhs[in_idx])) { mexErrMsgTxt("FRACSAMPLE: Y should be doubles"); return; }
    if (too_large(prhs[in_x]) || too_large(prhs[in_idx])) {
        mexErrMsgTxt("FRACSAMPLE: matrix too large");
        return;
    }

    const int32_t m = static_cast<int32_t>(mxGetM(prhs[in_x]));
    const int32_t nx = static_cast<int32_t>(mxGetN(prhs[in_x]));
    const int32_t k = static_cast<int32_t>(mxGetM(prhs[in_idx]));
    const int32_t nidx = static_cast<int32_t>(mxGetN(prhs[in_idx]));
    if (nx != 1 || nidx != 1) { mexErrMsgTxt("FRACSAMPLE: X and IDX should be column vectors"); return; }
    if (m < 2) { mexErrMsgTxt("FRACSAMPLE: X should have at least two samples"); return; }

    // Do the job: IDX is overwritten in place, without a private copy.
    fracsample(mxGetPr(prhs[in_x]), mxGetPr(prhs[in_idx]), m, k);
}
