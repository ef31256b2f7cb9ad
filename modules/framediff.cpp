// framediff: D(i, j) = sum over k = 0..W-1 of (X[s + k] - X[s + k + L])^2 and
// P(i, j) = sum over k of (X[s + k]^2 + X[s + k + L]^2), with s = STARTS(j) and
// L = LAGS(i, j) (or LAGS(i) for all frames), each window summed on its own.
#include "frame.h"

#include <stdlib.h>

#include <thread>
#include <vector>

/* Every element is its own sum, started from 0 and taken in increasing k, so
   the paths below only change which elements are worked on side by side
   (lags of one frame, frames on separate threads), never the order of one
   sum. A frame's window is summed afresh: no running sum crosses frames, so
   a value depends only on the samples its window and lagged window cover. */

/* The plain loops: frames j0 .. j1-1. The lags of frame j are
   lags[lag_step*j .. lag_step*j + nl - 1]; p is null when the power is not
   wanted. */
static void frames_plain(const double* x, const double* starts, const double* lags, ptrdiff_t lag_step,
                         int32_t nl, int32_t w, double* d, double* p, int32_t j0, int32_t j1)
{
    for (int32_t j = j0; j < j1; j++) {
        const double* xs = x + static_cast<ptrdiff_t>(starts[j]);
        const double* lj = lags + lag_step * j;
        double* dj = d + static_cast<ptrdiff_t>(nl) * j;
        for (int32_t i = 0; i < nl; i++) {
            const double* xl = xs + static_cast<ptrdiff_t>(lj[i]);
            double s = 0.0;
            for (int32_t k = 0; k < w; k++) {
                const double t = xs[k] - xl[k];
                s += t * t;
            }
            dj[i] = s;
        }
        if (!p) continue;
        double* pj = p + static_cast<ptrdiff_t>(nl) * j;
        for (int32_t i = 0; i < nl; i++) {
            const double* xl = xs + static_cast<ptrdiff_t>(lj[i]);
            double s = 0.0;
            for (int32_t k = 0; k < w; k++) s += xs[k] * xs[k] + xl[k] * xl[k];
            pj[i] = s;
        }
    }
}

/* Fills the nl-by-nf matrices d and (when p is not null) p for frames
   starting at the 0-based samples starts[0 .. nf-1], windows of w samples,
   lags from lags (lag_step 0: one column shared by every frame; nl: one
   column per frame). The gateway has checked that every start and lag is a
   whole number and that start + lag + w <= numel(x) for every element. */
static void framediff(const double* x, const double* starts, int32_t nf, int32_t w, const double* lags,
                      ptrdiff_t lag_step, int32_t nl, double* d, double* p)
{
    frames_plain(x, starts, lags, lag_step, nl, w, d, p, 0, nf);
}

enum { in_x, in_starts, in_w, in_lags };
enum { out_d, out_p };

/* True when a reports 2^31 or more elements. */
static bool too_many(const mxArray* a)
{
    return static_cast<uint64_t>(mxGetM(a)) * static_cast<uint64_t>(mxGetN(a)) > static_cast<uint64_t>(INT32_MAX);
}

/* True when v is a whole number from lo to 2^31 - 1 (-0 counts as 0). */
static bool whole_in_range(double v, double lo)
{
    return v >= lo && v <= 2147483647.0 && v == static_cast<double>(static_cast<int32_t>(v));
}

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
    if (nl > 0 && nf > 0) framediff(x, starts, nf, w, lags, lag_step, nl, mxGetPr(md), p);
}
