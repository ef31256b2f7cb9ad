// spanlow: Y(i) = 1-based position of the lowest X within the window of width
// INTERVAL(i) around element i; X(i) itself wins ties.
#include "frame.h"

/* For each of the n elements of the row x, with w = trunc_to_int(interval[i])
   and h = w / 2, scans x[s .. s+w-1] for s = i - h, clamped to 0 .. n-1 without
   moving either end, and writes to out[i] the 1-based position of the first
   strictly lower value than x[i] found, or i + 1 when there is none. The
   window ends are carried in 64 bits: i - h and s + w may leave the 32-bit
   range for extreme widths. */
static void spanlow(const double* x, const double* interval, double* out, int32_t n)
{
    for (int32_t i = 0; i < n; i++) {
        const int32_t w = trunc_to_int(interval[i]);
        const int32_t h = w / 2;
        const int64_t s = static_cast<int64_t>(i) - h;
        const int64_t e = s + w;
        const int64_t lo = s > 0 ? s : 0;
        const int64_t hi = e < n ? e : n;

        int32_t best = i;
        double low = x[i];
        for (int64_t j = lo; j < hi; j++) {
            if (x[j] < low) { // strict and ordered: NaN is never chosen
                best = static_cast<int32_t>(j);
                low = x[j];
            }
        }
        out[i] = static_cast<double>(best) + 1.0;
    }
}

enum { in_x, in_interval };
enum { out_pos };

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    // Check the arguments.
    if (nrhs != 2) { mexErrMsgTxt("SPANLOW requires two input arguments"); return; }
    if (nlhs != 1) { mexErrMsgTxt("SPANLOW requires one output argument"); return; }
    if (!is_real_double(prhs[in_x])) { mexErrMsgTxt("SPANLOW: X should be matrix of doubles"); return; }
    // This message names X although it is raised for INTERVAL.
    if (!is_real_double(prhs[in_interval])) { mexErrMsgTxt("SPANLOW X should be matrix of doubles"); return; }
    if (too_large(prhs[in_x]) || too_large(prhs[in_interval])) {
        mexErrMsgTxt("SPANLOW: matrix too large");
        return;
    }

    const int32_t mx = static_cast<int32_t>(mxGetM(prhs[in_x]));
    const int32_t nx = static_cast<int32_t>(mxGetN(prhs[in_x]));
    const int32_t mi = static_cast<int32_t>(mxGetM(prhs[in_interval]));
    const int32_t ni = static_cast<int32_t>(mxGetN(prhs[in_interval]));
    if (mx != 1 || nx < 2) { mexErrMsgTxt("SPANLOW X should be row vector"); return; }
    if (mi != mx || ni != nx) { mexErrMsgTxt("SPANLOW: INTERVAL should be of same size as X"); return; }

    mxArray* pos = mxCreateDoubleMatrix(1, nx, mxREAL);
    plhs[out_pos] = pos;

    // Do the job.
    spanlow(mxGetPr(prhs[in_x]), mxGetPr(prhs[in_interval]), mxGetPr(pos), nx);
}
