// dippick: for each column of D, the 0-based row of the first acceptable dip
// in rows [L, U): a value below the threshold T and no higher than every value
// met before it, followed by a search for a deeper value up to row 1.5*k.
#include "dipsearch.h"

/* Picks one row per column of the m-by-n matrix d into out (n doubles).
   b holds the bounds L and U (first row examined, one past the last), t the
   threshold. Bad bounds are printed and raised here, before out is written. */
static void ddippicks(const double* d, const double* b, double* out, double t, int32_t m, int32_t n)
{
    const int32_t lo = trunc_to_int(b[0]);
    const int32_t hi = trunc_to_int(b[1]);
    if (lo < 0 || hi > m) {
        mexPrintf("%d %d\n", static_cast<int>(lo), static_cast<int>(hi));
        mexErrMsgTxt("DIPPICK: bounds are out of bounds");
        return;
    }
#ifdef LAGKIT_X86_AVX2
    const bool avx2 = have_avx2();
#endif
    for (int32_t j = 0; j < n; j++) {
        if (lo >= hi) {
            out[j] = lo; // an empty range: no element is read
            continue;
        }
        const double* x = d + static_cast<ptrdiff_t>(m) * j;
#ifdef LAGKIT_X86_AVX2
        if (avx2) {
            // The rows of the next column are fetched as this one's are read.
            out[j] = search_avx2(x, lo, hi, t, n - j > 1 ? x + m : x);
            continue;
        }
#endif
        out[j] = search_plain(x, lo, hi, t);
    }
}

enum { in_d, in_b, in_t };
enum { out_rows };

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    (void)nlhs;

    // Check the arguments.
    if (nrhs != 3) { mexErrMsgTxt("DIPPICK requires 3 input arguments"); return; }
    if (!is_real_double(prhs[in_d])) { mexErrMsgTxt("DIPPICK: D should be doubles"); return; }
    if (!is_real_double(prhs[in_b])) { mexErrMsgTxt("DIPPICK: B should be doubles"); return; }
    if (!is_real_double(prhs[in_t])) { mexErrMsgTxt("DIPPICK: T should be double"); return; }
    if (too_large(prhs[in_d])) { mexErrMsgTxt("DIPPICK: matrix too large"); return; }
    const int32_t m = static_cast<int32_t>(mxGetM(prhs[in_d]));
    const int32_t n = static_cast<int32_t>(mxGetN(prhs[in_d]));
    if (!holds(prhs[in_b], 2)) { mexErrMsgTxt("DIPPICK: B should be a size 2 vector"); return; }
    if (!holds(prhs[in_t], 1)) { mexErrMsgTxt("DIPPICK: T should be scalar"); return; }

    // The output exists before the kernel tests the bounds; when that test
    // fails the host releases it.
    plhs[out_rows] = mxCreateDoubleMatrix(1, n, mxREAL);

    // Do the job.
    ddippicks(mxGetPr(prhs[in_d]), mxGetPr(prhs[in_b]), mxGetPr(plhs[out_rows]), mxGetPr(prhs[in_t])[0], m, n);
}
