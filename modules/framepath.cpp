// framepath: the best path through each frame's voiced candidates and an
// unvoiced state; B(j) = the voiced state with the best whole-path score at
// frame j, M(j) = that score minus the unvoiced state's.
#include "frame.h"

#include <math.h>

/* States of frame j: 0 is unvoiced (strength u[j]), s = 1..K is voiced
   candidate s (strength v[s-1 + K*j], log-period ll[s-1 + K*j]; -Inf where
   the frame has no such candidate, and then its log-period counts as 0). A
   path's score is the sum of its states' strengths minus, between frames,
   jump * |change of log-period| from voiced to voiced and vuc on a change
   between voiced and unvoiced.
     A(s, j)  = S(s, j) + max over s' of (A(s', j-1) - C(s' -> s))
     Bk(s, j) = max over s' of ((Bk(s', j+1) + S(s', j+1)) - C(s -> s'))
     T(s, j)  = A(s, j) + Bk(s, j)
   with A(s, 0) = S(s, 0), Bk(s, nf-1) = 0, each maximum taken over s' in
   the order 0, 1, .., K keeping the first of equal values. */

/* Strength and log-period of state s in frame j. */
static double strength(const double* v, const double* u, int32_t k, int32_t s, int32_t j)
{
    return s == 0 ? u[j] : v[static_cast<ptrdiff_t>(k) * j + s - 1];
}

static double log_period(const double* v, const double* ll, int32_t k, int32_t s, int32_t j)
{
    if (s == 0) return 0.0;
    const ptrdiff_t e = static_cast<ptrdiff_t>(k) * j + s - 1;
    return v[e] == -HUGE_VAL ? 0.0 : ll[e];
}

/* Cost of going from state a of frame ja to state b of frame jb. */
static double cost(const double* v, const double* ll, int32_t k, int32_t a, int32_t ja, int32_t b, int32_t jb,
                   double jump, double vuc)
{
    if (a == 0 && b == 0) return 0.0;
    if (a == 0 || b == 0) return vuc;
    return jump * fabs(log_period(v, ll, k, b, jb) - log_period(v, ll, k, a, ja));
}

/* The larger of m and c as the maximum keeps it: c replaces m only when
   larger, or when m is NaN. */
static bool better(double c, double m) { return c > m || m != m; }

/* Fills b[0 .. nf-1] (1-based voiced state, 0 when the frame has none with a
   finite score) and, when m is not null, m[0 .. nf-1]. a is scratch for the
   forward scores, (k+1)*nf doubles, and bk for one frame's backward scores,
   2*(k+1) doubles. */
static void framepath(const double* v, const double* ll, const double* u, int32_t k, int32_t nf, double jump,
                      double vuc, double* a, double* bk, double* b, double* m)
{
    const ptrdiff_t ns = static_cast<ptrdiff_t>(k) + 1;
    for (int32_t s = 0; s <= k; s++) a[s] = strength(v, u, k, s, 0);
    for (int32_t j = 1; j < nf; j++)
        for (int32_t s = 0; s <= k; s++) {
            const double* prev = a + ns * (j - 1);
            double best = prev[0] - cost(v, ll, k, 0, j - 1, s, j, jump, vuc);
            for (int32_t f = 1; f <= k; f++) {
                const double c = prev[f] - cost(v, ll, k, f, j - 1, s, j, jump, vuc);
                if (better(c, best)) best = c;
            }
            a[ns * j + s] = strength(v, u, k, s, j) + best;
        }

    // Backward, one frame at a time: next holds Bk of frame j+1, cur of j.
    double* next = bk;
    double* cur = bk + ns;
    for (int32_t s = 0; s <= k; s++) cur[s] = 0.0;
    for (int32_t j = nf - 1; j >= 0; j--) {
        if (j < nf - 1)
            for (int32_t s = 0; s <= k; s++) {
                double best = (next[0] + strength(v, u, k, 0, j + 1)) - cost(v, ll, k, s, j, 0, j + 1, jump, vuc);
                for (int32_t t = 1; t <= k; t++) {
                    const double c = (next[t] + strength(v, u, k, t, j + 1)) - cost(v, ll, k, s, j, t, j + 1, jump, vuc);
                    if (better(c, best)) best = c;
                }
                cur[s] = best;
            }
        const double* aj = a + ns * j;
        const double tu = aj[0] + cur[0];
        int32_t pick = 0;
        double tv = 0.0;
        for (int32_t s = 1; s <= k; s++) {
            const double t = aj[s] + cur[s];
            if (s == 1 || better(t, tv)) {
                tv = t;
                pick = s;
            }
        }
        const bool voiced = pick > 0 && tv > -HUGE_VAL && tv < HUGE_VAL;
        b[j] = voiced ? pick : 0;
        if (m) m[j] = voiced ? tv - tu : -HUGE_VAL;
        double* t = next;
        next = cur;
        cur = t;
    }
}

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
    double* bk = static_cast<double*>(mxCalloc(2 * (static_cast<size_t>(k) + 1), sizeof(double)));

    // Do the job.
    framepath(v, ll, u, k, nf, mxGetPr(prhs[in_jump])[0], mxGetPr(prhs[in_vuc])[0], a, bk, mxGetPr(mb), m);
}
