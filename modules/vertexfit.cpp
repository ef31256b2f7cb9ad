// vertexfit: every interior sample no higher than both neighbours is refined by
// the parabola through it and its neighbours; returns the vertex values and
// their fractional offsets (in samples, positive toward the next row).
#include "frame.h"

/* For each of the n columns of the m-by-n matrix x (m >= 3), writes refined
   values to val and offsets to off (both m-by-n, distinct from x). The first
   and last rows, and every sample that is not a minimum, are copied with
   offset 0. With left, centre, right around an interior minimum:
     A = ((left + right) - 2*centre) * 0.5,  B = (right - left) * 0.5,
     offset = -B / (2*A),  value = centre - B*B / (4*A)   (unless A == 0). */
static void mininterp(const double* x, int32_t m, int32_t n, double* val, double* off)
{
    for (int32_t j = 0; j < n; j++) {
        const double* xc = x + static_cast<ptrdiff_t>(m) * j;
        double* vc = val + static_cast<ptrdiff_t>(m) * j;
        double* oc = off + static_cast<ptrdiff_t>(m) * j;

        vc[0] = xc[0];
        oc[0] = 0.0;
        for (int32_t i = 1; i < m - 1; i++) {
            const double left = xc[i - 1], centre = xc[i], right = xc[i + 1];
            vc[i] = centre;
            oc[i] = 0.0;
            // Ordered comparisons: a NaN anywhere in the triple fails the test.
            if (!(centre <= left && centre <= right)) continue;
            const double a = ((left + right) - 2.0 * centre) * 0.5;
            const double b = (right - left) * 0.5;
            if (a == 0.0) continue; // flat triple: nothing to refine
            oc[i] = -b / (2.0 * a);
            vc[i] = centre - b * b / (4.0 * a);
        }
        vc[m - 1] = xc[m - 1];
        oc[m - 1] = 0.0;
    }
}

enum { in_x };
enum { out_val, out_off };

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    // Check the arguments.
    if (nrhs != 1) { mexErrMsgTxt("vertexFit requires one input argument."); return; }
    if (nlhs > 2) { mexErrMsgTxt("vertexFit requires one or two output arguments"); return; }
    if (!is_real_double(prhs[in_x])) { mexErrMsgTxt("vertexFit requires that X be a matrix of doubles"); return; }
    if (too_large(prhs[in_x])) { mexErrMsgTxt("vertexFit: matrix too large"); return; }

    const int32_t m = static_cast<int32_t>(mxGetM(prhs[in_x]));
    const int32_t n = static_cast<int32_t>(mxGetN(prhs[in_x]));
    // The row count is compared unsigned: 0, 1 and 2 fail.
    if (static_cast<uint32_t>(m) < 3u) { mexErrMsgTxt("number of rows should be 3 or more"); return; }

    // Both results are always made and filled; the offsets are handed back
    // only when asked for, otherwise the host releases them. The values go to
    // slot 1 even with no output requested (the host always has one slot).
    mxArray* val = mxCreateDoubleMatrix(m, n, mxREAL);
    plhs[out_val] = val;
    mxArray* off = mxCreateDoubleMatrix(m, n, mxREAL);
    if (nlhs == 2) plhs[out_off] = off;

    // Do the job.
    mininterp(mxGetPr(prhs[in_x]), m, n, mxGetPr(val), mxGetPr(off));
}
