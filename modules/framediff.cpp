// framediff: D(i, j) = sum over k = 0..W-1 of (X[s + k] - X[s + k + L])^2 and
// P(i, j) = sum over k of (X[s + k]^2 + X[s + k + L]^2), with s = STARTS(j) and
// L = LAGS(i, j) (or LAGS(i) for all frames), each window summed on its own.
#include "frame.h"
#include "stages.h"

/* The kernel (lk_diff) lives in the tracker's core, which shares it. */


enum { in_x, in_starts, in_w, in_lags };
enum { out_d, out_p };

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    // Check the arguments.
    if (nrhs != 4) { mexErrMsgTxt("FRAMEDIFF takes 4 input arguments"); return; }
    if (nlhs > 2) { mexErrMsgTxt("FRAMEDIFF allows at most 2 output arguments"); return; }
    if (!is_real_double(prhs[in_x])) { mexErrMsgTxt("FRAMEDIFF: X should be doubles"); return; }
    if (!is_real_double(prhs[in_starts])) { mexErrMsgTxt("FRAMEDIFF: STARTS should be doubles"); return; }
    if (!is_real_double(prhs[in_w])) { mexErrMsgTxt("FRAMEDIFF: W should be doubles"); return; }
    if (!is_real_double(prhs[in_lags])) { mexErrMsgTxt("FRAMEDIFF: LAGS should be doubles"); return; }
    for (int a = in_x; a <= in_lags; a++)
        if (too_large(prhs[a]) || too_many(prhs[a])) { mexErrMsgTxt("FRAMEDIFF: matrix too large"); return; }

    const mxArray* aw = prhs[in_w];
    if (mxGetM(aw) != 1 || mxGetN(aw) != 1 || mxGetPr(aw) == NULL) {
        mexErrMsgTxt("FRAMEDIFF: W should be a scalar");
        return;
    }
    const double wv = mxGetPr(aw)[0];
    if (!whole_in_range(wv, 1.0)) { mexErrMsgTxt("FRAMEDIFF: W should be a whole number from 1 to 2147483647"); return; }
    const int32_t w = static_cast<int32_t>(wv);

    // Element counts: below 2^31 after the checks above.
    const int32_t n = static_cast<int32_t>(mxGetM(prhs[in_x]) * mxGetN(prhs[in_x]));
    const int32_t nf = static_cast<int32_t>(mxGetM(prhs[in_starts]) * mxGetN(prhs[in_starts]));
    const int32_t nl = static_cast<int32_t>(mxGetM(prhs[in_lags]));
    const int32_t lag_cols = static_cast<int32_t>(mxGetN(prhs[in_lags]));
    if (lag_cols != 1 && lag_cols != nf) {
        mexErrMsgTxt("FRAMEDIFF: LAGS should have one column, or one column per frame");
        return;
    }
    if (static_cast<int64_t>(nl) * nf > INT32_MAX) { mexErrMsgTxt("FRAMEDIFF: result too large"); return; }

    // Data pointers are null for empty matrices; nothing is read from those.
    const double* x = mxGetPr(prhs[in_x]);
    const double* starts = mxGetPr(prhs[in_starts]);
    const double* lags = mxGetPr(prhs[in_lags]);
    const int32_t lag_count = nl * lag_cols;
    for (int32_t j = 0; j < nf; j++)
        if (!whole_in_range(starts[j], 0.0)) {
            mexErrMsgTxt("FRAMEDIFF: STARTS should be whole numbers from 0 to 2147483647");
            return;
        }
    for (int32_t e = 0; e < lag_count; e++)
        if (!whole_in_range(lags[e], 0.0)) {
            mexErrMsgTxt("FRAMEDIFF: LAGS should be whole numbers from 0 to 2147483647");
            return;
        }

    // Every window and lagged window inside X, in 64 bits; the first element
    // of D (frame by frame, lag by lag) that would reach past the end is
    // printed, 1-based as the caller indexes D.
    const ptrdiff_t lag_step = lag_cols == 1 ? 0 : nl;
    int32_t shared_max = 0;
    for (int32_t i = 0; lag_step == 0 && i < nl; i++)
        if (static_cast<int32_t>(lags[i]) > shared_max) shared_max = static_cast<int32_t>(lags[i]);
    for (int32_t j = 0; j < nf && nl > 0; j++) {
        const int64_t s = static_cast<int32_t>(starts[j]);
        if (lag_step == 0 && s + shared_max + w <= n) continue;
        const double* lj = lags + lag_step * j;
        for (int32_t i = 0; i < nl; i++) {
            const int32_t l = static_cast<int32_t>(lj[i]);
            if (s + l + w <= n) continue;
            mexPrintf("D(%d,%d): start %d + lag %d + W %d > numel(X) %d\n", static_cast<int>(i + 1),
                      static_cast<int>(j + 1), static_cast<int>(s), static_cast<int>(l), static_cast<int>(w),
                      static_cast<int>(n));
            mexErrMsgTxt("FRAMEDIFF: X data too short");
            return;
        }
    }

    // D goes to the first slot even with no output requested; P is made only
    // when asked for.
    mxArray* md = mxCreateDoubleMatrix(nl, nf, mxREAL);
    plhs[out_d] = md;
    double* p = NULL;
    if (nlhs == 2) {
        mxArray* mp = mxCreateDoubleMatrix(nl, nf, mxREAL);
        plhs[out_p] = mp;
        p = mxGetPr(mp);
    }

    // Do the job.
    if (nl > 0 && nf > 0) lk_diff(x, starts, nf, w, lags, lag_step, nl, mxGetPr(md), p, thread_count());
}
