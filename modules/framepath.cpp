// framepath: the best path through each frame's voiced candidates and an
// unvoiced state; B(j) = the voiced state with the best whole-path score at
// frame j, M(j) = that score minus the unvoiced state's.
#include "frame.h"
#include "stages.h"

/* The kernel (lk_path) lives in the tracker's core, which shares it. */

#include <math.h>

enum { in_v, in_ll, in_u, in_jump, in_vuc };
enum { out_b, out_m };

/* True when a holds one value, finite and at least 0. */
static bool finite_non_negative(const mxArray* a)
{
    if (mxGetM(a) != 1 || mxGetN(a) != 1 || mxGetPr(a) == NULL) return false;
    const double x = mxGetPr(a)[0];
    return x >= 0 && x < HUGE_VAL;
}

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    // Check the arguments.
    if (nrhs != 5) { mexErrMsgTxt("FRAMEPATH takes 5 input arguments"); return; }
    if (nlhs > 2) { mexErrMsgTxt("FRAMEPATH allows at most 2 output arguments"); return; }
    if (!is_real_double(prhs[in_v])) { mexErrMsgTxt("FRAMEPATH: V should be doubles"); return; }
    if (!is_real_double(prhs[in_ll])) { mexErrMsgTxt("FRAMEPATH: LL should be doubles"); return; }
    if (!is_real_double(prhs[in_u])) { mexErrMsgTxt("FRAMEPATH: U should be doubles"); return; }
    if (!is_real_double(prhs[in_jump])) { mexErrMsgTxt("FRAMEPATH: JUMP should be doubles"); return; }
    if (!is_real_double(prhs[in_vuc])) { mexErrMsgTxt("FRAMEPATH: VUC should be doubles"); return; }
    for (int a = in_v; a <= in_vuc; a++)
        if (too_large(prhs[a]) || too_many(prhs[a])) { mexErrMsgTxt("FRAMEPATH: matrix too large"); return; }

    const int32_t k = static_cast<int32_t>(mxGetM(prhs[in_v]));
    const int32_t nf = static_cast<int32_t>(mxGetN(prhs[in_v]));
    // The forward scores hold (k+1)*nf doubles.
    if ((static_cast<int64_t>(k) + 1) * nf > INT32_MAX) { mexErrMsgTxt("FRAMEPATH: matrix too large"); return; }
    if (static_cast<int32_t>(mxGetM(prhs[in_ll])) != k || static_cast<int32_t>(mxGetN(prhs[in_ll])) != nf) {
        mexErrMsgTxt("FRAMEPATH: LL should be the size of V");
        return;
    }
    const int32_t mu = static_cast<int32_t>(mxGetM(prhs[in_u]));
    const int32_t nu = static_cast<int32_t>(mxGetN(prhs[in_u]));
    if ((mu > 1 && nu > 1) || static_cast<int64_t>(mu) * nu != nf) {
        mexErrMsgTxt("FRAMEPATH: U should be a vector with one element per column of V");
        return;
    }
    if (!finite_non_negative(prhs[in_jump])) { mexErrMsgTxt("FRAMEPATH: JUMP should be a finite scalar of at least 0"); return; }
    if (!finite_non_negative(prhs[in_vuc])) { mexErrMsgTxt("FRAMEPATH: VUC should be a finite scalar of at least 0"); return; }

    const double* v = mxGetPr(prhs[in_v]);
    const double* ll = mxGetPr(prhs[in_ll]);
    const double* u = mxGetPr(prhs[in_u]);
    const ptrdiff_t count = static_cast<ptrdiff_t>(k) * nf;
    for (ptrdiff_t e = 0; e < count; e++)
        if (!(v[e] < HUGE_VAL)) { mexErrMsgTxt("FRAMEPATH: V should hold finite values or -Inf"); return; }
    for (ptrdiff_t e = 0; e < count; e++)
        if (v[e] > -HUGE_VAL && !(ll[e] > -HUGE_VAL && ll[e] < HUGE_VAL)) {
            mexErrMsgTxt("FRAMEPATH: LL should be finite where V is finite");
            return;
        }
    for (int32_t j = 0; j < nf; j++)
        if (!(u[j] > -HUGE_VAL && u[j] < HUGE_VAL)) { mexErrMsgTxt("FRAMEPATH: U should be finite"); return; }

    // B goes to the first slot even with no output requested; M is made only
    // when asked for.
    mxArray* mb = mxCreateDoubleMatrix(1, nf, mxREAL);
    plhs[out_b] = mb;
    double* m = NULL;
    if (nlhs == 2) {
        mxArray* mm = mxCreateDoubleMatrix(1, nf, mxREAL);
        plhs[out_m] = mm;
        m = mxGetPr(mm);
    }
    if (nf == 0) return;
    // Scratch from the host, released when the call ends.
    double* a = static_cast<double*>(mxCalloc(static_cast<size_t>((static_cast<int64_t>(k) + 1) * nf), sizeof(double)));
    double* bk = static_cast<double*>(mxCalloc(6 * (static_cast<size_t>(k) + 1), sizeof(double)));

    // Do the job.
    lk_path(v, ll, u, k, nf, mxGetPr(prhs[in_jump])[0], mxGetPr(prhs[in_vuc])[0], a, bk, mxGetPr(mb), m);
}
