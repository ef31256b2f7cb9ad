// lagsqdist: R(j, i) = sum over k = 0..N-1 of (X[xl + N*j + k] - Y[yl + N*j + k])^2,
// with (xl, yl) the lag pair in column i of LAGS; R is written in place.
#include "frame.h"

/* Fills the mr-by-nr matrix r with block sums of squared differences of x and
   y, each column at its own pair of 0-based offsets (lags holds 2 per
   column). The gateway has checked that every sample read lies inside x and
   y. With n <= 0 every block is empty and every element becomes 0. */
static void lagsqdist(const double* x, const double* y, double* r, const double* lags,
                      int32_t n, int32_t mr, int32_t nr)
{
    for (int32_t i = 0; i < nr; i++) {
        double* out = r + static_cast<ptrdiff_t>(mr) * i;
        if (n <= 0) {
            for (int32_t j = 0; j < mr; j++) out[j] = 0.0;
            continue;
        }
        const double* xs = x + trunc_to_int(lags[2 * static_cast<ptrdiff_t>(i)]);
        const double* ys = y + trunc_to_int(lags[2 * static_cast<ptrdiff_t>(i) + 1]);
        if (n == 1) {
            for (int32_t j = 0; j < mr; j++) {
                double d = xs[j] - ys[j];
                out[j] = d * d;
            }
            continue;
        }
        for (int32_t j = 0; j < mr; j++) {
            const double* xb = xs + static_cast<ptrdiff_t>(n) * j;
            const double* yb = ys + static_cast<ptrdiff_t>(n) * j;
            double s = 0.0;
            for (int32_t k = 0; k < n; k++) {
                double d = xb[k] - yb[k];
                s += d * d;
            }
            out[j] = s;
        }
    }
}

/* True when the n doubles at a overlap the m doubles at b. */
static bool overlaps(const double* a, int64_t n, const double* b, int64_t m)
{
    uintptr_t a0 = reinterpret_cast<uintptr_t>(a), b0 = reinterpret_cast<uintptr_t>(b);
    uintptr_t a1 = a0 + static_cast<uintptr_t>(n) * sizeof(double);
    uintptr_t b1 = b0 + static_cast<uintptr_t>(m) * sizeof(double);
    return a0 < b1 && b0 < a1;
}

/* Prints one failed length test: the span as a 64-bit integer only when it
   does not fit the 32-bit conversion. */
static void print_length(const char* fmt32, const char* fmt64, int64_t span, int32_t lmax, int32_t len)
{
    if (span >= INT32_MIN && span <= INT32_MAX)
        mexPrintf(fmt32, static_cast<int>(span), static_cast<int>(lmax), static_cast<int>(len));
    else
        mexPrintf(fmt64, static_cast<long long>(span), static_cast<int>(lmax), static_cast<int>(len));
}

enum { in_x, in_y, in_r, in_lags, in_n };

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    (void)nlhs;
    (void)plhs;

    // Check the arguments.
    if (nrhs != 4 && nrhs != 5) { mexErrMsgTxt("LAGSQDIST takes 4 or 5 input arguments"); return; }
    if (!is_real_double(prhs[in_x])) { mexErrMsgTxt("LAGSQDIST: X should be doubles"); return; }
    if (!is_real_double(prhs[in_y])) { mexErrMsgTxt("LAGSQDIST: Y should be doubles"); return; }
    if (!is_real_double(prhs[in_r])) { mexErrMsgTxt("LAGSQDIST: R should be doubles"); return; }
    int32_t n = 1;
    if (nrhs == 5) {
        const mxArray* an = prhs[in_n];
        if (!is_real_double(an)) { mexErrMsgTxt("LAGSQDIST: N should double"); return; }
        if (mxGetM(an) == 0 || mxGetN(an) == 0 || mxGetPr(an) == NULL) {
            mexErrMsgTxt("LAGSQDIST: N should not be empty");
            return;
        }
        n = trunc_to_int(mxGetPr(an)[0]);
    }
    if (!is_real_double(prhs[in_lags])) { mexErrMsgTxt("LAGSQDIST: LAGS should be doubles"); return; }
    if (too_large(prhs[in_x]) || too_large(prhs[in_y]) || too_large(prhs[in_r]) || too_large(prhs[in_lags])) {
        mexErrMsgTxt("LAGSQDIST: matrix too large");
        return;
    }

    const int32_t mx = static_cast<int32_t>(mxGetM(prhs[in_x]));
    const int32_t nx = static_cast<int32_t>(mxGetN(prhs[in_x]));
    const int32_t my = static_cast<int32_t>(mxGetM(prhs[in_y]));
    const int32_t ny = static_cast<int32_t>(mxGetN(prhs[in_y]));
    const int32_t mr = static_cast<int32_t>(mxGetM(prhs[in_r]));
    const int32_t nr = static_cast<int32_t>(mxGetN(prhs[in_r]));
    const int32_t ml = static_cast<int32_t>(mxGetM(prhs[in_lags]));
    const int32_t nl = static_cast<int32_t>(mxGetN(prhs[in_lags]));

    if (nx > 1 || ny > 1) { mexErrMsgTxt("LAGSQDIST: X and Y should be column vectors"); return; }
    if (nr != nl) { mexErrMsgTxt("LAGSQDIST: result and lag matrices should have same number of columns"); return; }
    if (ml != 2) { mexErrMsgTxt("LAGSQDIST: lags should be a two row matrix"); return; }
    if (nx == 0 || mx == 0 || ny == 0 || my == 0 || nr == 0 || mr == 0 || nl == 0 || ml == 0) {
        mexErrMsgTxt("LAGSQDIST: one of the input matrices is empty");
        return;
    }

    const double* x = mxGetPr(prhs[in_x]);
    const double* y = mxGetPr(prhs[in_y]);
    double* r = mxGetPr(prhs[in_r]);
    const double* lags = mxGetPr(prhs[in_lags]);

    // Largest offsets; every column, the first included, must be non-negative.
    int32_t xmax = trunc_to_int(lags[0]);
    int32_t ymax = trunc_to_int(lags[1]);
    for (int32_t i = 0; i < nl; i++) {
        int32_t xl = trunc_to_int(lags[2 * static_cast<ptrdiff_t>(i)]);
        int32_t yl = trunc_to_int(lags[2 * static_cast<ptrdiff_t>(i) + 1]);
        if (xl < 0 || yl < 0) { mexErrMsgTxt("LAGSQDIST: LAGS should be non-negative"); return; }
        if (xl > xmax) xmax = xl;
        if (yl > ymax) ymax = yl;
    }

    // Samples each column consumes after its offsets, exact in 64 bits.
    const int64_t span = static_cast<int64_t>(n) * mr;
    if (ymax + span > my) {
        print_length("mr*N: %d, ymax: %d, my: %d\n", "mr*N: %lld, ymax: %d, my: %d\n", span, ymax, my);
        mexErrMsgTxt("LAGSQDIST: Y data too short");
        return;
    }
    if (xmax + span > mx) {
        print_length("mr*N: %d, xmax: %d, mx: %d\n", "mr*N: %lld, xmax: %d, mx: %d\n", span, xmax, mx);
        mexErrMsgTxt("LAGSQDIST: X data too short");
        return;
    }
    // The kernel reads the signals while it writes R.
    const int64_t nelem = static_cast<int64_t>(mr) * nr;
    if (overlaps(r, nelem, x, mx) || overlaps(r, nelem, y, my)) {
        mexErrMsgTxt("LAGSQDIST: R should not share storage with X or Y");
        return;
    }

    // Do the job.
    lagsqdist(x, y, r, lags, n, mr, nr);
}
