// multibox: each column of X smoothed by p successive trailing running means
// of s samples over the series extended by zeros; the result is the whole
// lengthened series (M + p*(s-1) rows) or its middle M rows (trimmed).
#include "frame.h"

/* Smooths the q columns of the m-by-q matrix x into out, which has
   m + p*(s-1) rows, or m rows when trimmed is nonzero. Works in two
   zero-filled scratch blocks from the host, each column of l = s + m + g
   doubles: s zeros that stay zero, then the series. The passes alternate
   between the blocks; the host releases them when the call ends. Needs
   s >= 1, p >= 1, m >= 2 and l*q within 32 bits. */
static void runsmooth(const double* x, int32_t s, int32_t p, double* out, int32_t m, int32_t q, int trimmed)
{
    const int32_t g = p * (s - 1);
    const int32_t l = s + m + g;
    double* a = static_cast<double*>(mxCalloc(static_cast<size_t>(l) * q, sizeof(double)));
    double* b = static_cast<double*>(mxCalloc(static_cast<size_t>(l) * q, sizeof(double)));

    for (int32_t c = 0; c < q; c++)
        for (int32_t j = 0; j < m; j++) a[static_cast<ptrdiff_t>(l) * c + s + j] = x[static_cast<ptrdiff_t>(m) * c + j];

    const double divisor = s;
    for (int32_t pass = 0; pass < p; pass++) {
        for (int32_t c = 0; c < q; c++) {
            const double* in = a + static_cast<ptrdiff_t>(l) * c;
            double* res = b + static_cast<ptrdiff_t>(l) * c;
            // Mean of in[t-s+1 .. t]: the running sum takes the entering and
            // the leaving sample as one difference and is never recomputed.
            double sum = 0.0;
            for (int32_t t = s; t < l; t++) {
                sum = sum + (in[t] - in[t - s]);
                res[t] = sum / divisor;
            }
        }
        double* w = a;
        a = b;
        b = w;
    }

    // a now holds the last pass.
    const int32_t rows = trimmed ? m : m + g;
    const int32_t first = s + (trimmed ? g / 2 : 0);
    for (int32_t c = 0; c < q; c++)
        for (int32_t j = 0; j < rows; j++)
            out[static_cast<ptrdiff_t>(rows) * c + j] = a[static_cast<ptrdiff_t>(l) * c + first + j];
}

/* Element count of a, as a 64-bit product of its 32-bit dimensions. */
static int64_t count(const mxArray* a)
{
    return static_cast<int64_t>(mxGetM(a)) * static_cast<int64_t>(mxGetN(a));
}

enum { in_x, in_smooth, in_npasses, in_trim };
enum { out_y };

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    // Check the arguments.
    if (nrhs < 2 || nrhs > 4) { mexErrMsgTxt("MULTIBOX takes at least 2 and most 4 input arguments"); return; }
    if (nlhs > 1) { mexErrMsgTxt("MULTIBOX allows at most 1 output argument"); return; }

    const char* bad_x = "MULTIBOX: X should be a column vector or matrix of doubles";
    if (!is_real_double(prhs[in_x])) { mexErrMsgTxt(bad_x); return; }
    if (too_large(prhs[in_x])) { mexErrMsgTxt("MULTIBOX: matrix too large"); return; }
    const int32_t m = static_cast<int32_t>(mxGetM(prhs[in_x]));
    const int32_t q = static_cast<int32_t>(mxGetN(prhs[in_x]));
    if (m < 2) { mexErrMsgTxt(bad_x); return; }

    // SMOOTH is tested before truncation; a value that truncation cannot
    // turn into a usable window (NaN, infinite, 2^31 or more) fails too.
    const char* bad_smooth = "MULTIBOX: SMOOTH should be a positive scalar";
    const mxArray* as = prhs[in_smooth];
    if (!is_real_double(as)) { mexErrMsgTxt(bad_smooth); return; }
    if (too_large(as)) { mexErrMsgTxt("MULTIBOX: matrix too large"); return; }
    if (count(as) != 1) { mexErrMsgTxt(bad_smooth); return; }
    const double smooth = mxGetPr(as)[0];
    if (!(smooth >= 1.0 && smooth < 2147483648.0)) { mexErrMsgTxt(bad_smooth); return; }
    const int32_t s = trunc_to_int(smooth);

    // NPASSES is tested after truncation: NaN, infinities and values out of
    // range truncate to INT32_MIN and fail.
    int32_t p = 1;
    if (nrhs >= 3) {
        const char* bad_npasses = "MULTIBOX: NPASSES should be a positive scalar";
        const mxArray* ap = prhs[in_npasses];
        if (!is_real_double(ap)) { mexErrMsgTxt(bad_npasses); return; }
        if (too_large(ap)) { mexErrMsgTxt("MULTIBOX: matrix too large"); return; }
        if (count(ap) != 1) { mexErrMsgTxt(bad_npasses); return; }
        p = trunc_to_int(mxGetPr(ap)[0]);
        if (p < 1) { mexErrMsgTxt(bad_npasses); return; }
    }
    // A fourth input of any kind selects the trimmed form; it is never read.
    const int trimmed = nrhs == 4;

    // Every size and offset the kernel uses is a 32-bit integer: the scratch
    // column length l and l*q, which bound the output's rows and elements.
    const int64_t g = static_cast<int64_t>(p) * (s - 1);
    const int64_t l = static_cast<int64_t>(s) + m + g;
    if (l > INT32_MAX || l * q > INT32_MAX) { mexErrMsgTxt("MULTIBOX: result too large"); return; }

    // Do the job.
    const int32_t rows = trimmed ? m : static_cast<int32_t>(m + g);
    plhs[out_y] = mxCreateDoubleMatrix(static_cast<size_t>(rows), static_cast<size_t>(q), mxREAL);
    runsmooth(mxGetPr(prhs[in_x]), s, p, mxGetPr(plhs[out_y]), m, q, trimmed);
}
