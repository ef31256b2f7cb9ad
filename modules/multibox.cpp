// multibox: each column of X smoothed by p successive trailing running means
// of s samples over the series extended by zeros; the result is the whole
// lengthened series (M + p*(s-1) rows) or its middle M rows (trimmed).
#include "frame.h"

/* Vector paths, chosen at run time (see sys.h). */
#ifdef LAGKIT_X86_AVX2
#include <immintrin.h>
#endif

#ifdef LAGKIT_X86_AVX2

#define MULTIBOX_LAG 16    // steps by which each pass of a sweep trails the one before
#define MULTIBOX_RING 1024 // vectors of the history ring, on the stack (32 KB)

/* Sample t of a series held as src[0 .. len-1] from t = s on, zeros around. */
static inline double sample(const double* src, int64_t len, int32_t s, int64_t t)
{
    const int64_t j = t - s;
    return j >= 0 && j < len ? src[j] : 0.0;
}

/* One pass over a series given as in sweep_avx2, in plain loops: the sum
   advances one step at a time, and the results before lo are computed but
   not kept. */
static void sweep_one(const double* src, int64_t len, double* dst, int32_t lo, int32_t hi, int32_t s)
{
    const double divisor = s;
    double sum = 0.0;
    for (int64_t t = s; t < hi; t++) {
        sum = sum + (sample(src, len, s, t) - sample(src, len, s, t - s));
        if (t >= lo) dst[t - lo] = sum / divisor;
    }
}

/* Up to four consecutive passes over one series in one sweep, one lane per
   pass: at step u lane k computes its pass at t = u - k*LAG, which reads the
   previous pass at t and t - s, both produced LAG or more steps before. So
   the running sums of the passes advance side by side and one division
   serves four passes, while each lane does exactly the plain pass's
   operations in its order: S = S + (in[t] - in[t-s]); out[t] = S / s, from
   t = s to l - 1, zero tail included. Before t = s a lane sees only zeros
   and its sum stays +0, as the plain loop's zero columns are.

   The input series is src from t = s on (len samples, zeros after); lane
   nl-1, the sweep's last pass, is written to dst[t - lo] for lo <= t < hi.
   ring holds r >= s + LAG + 1 vectors of four doubles: entry u is the input of step u, lane
   0 from the series and lane k from lane k-1's result LAG steps before;
   step u reads entries u and u - s and writes entry u + LAG. */
LAGKIT_AVX2 static void sweep_avx2(const double* src, int64_t len, double* dst, int32_t lo, int32_t hi,
                                   int32_t s, int32_t l, int nl, double* ring, int32_t r)
{
    const __m256d zero = _mm256_setzero_pd();
    for (int32_t i = 0; i < 4 * r; i++) ring[i] = 0.0;
    for (int32_t u = s; u < s + MULTIBOX_LAG; u++) ring[4 * (u % r)] = sample(src, len, s, u);
    const int64_t last = static_cast<int64_t>(nl - 1) * MULTIBOX_LAG; // lane nl-1 trails lane 0 by this
    const int64_t end = l + last;
    const __m256d divisor = _mm256_set1_pd(static_cast<double>(s));
    const __m256i pick = _mm256_set_epi32(0, 0, 0, 0, 0, 0, 2 * (nl - 1) + 1, 2 * (nl - 1)); // lane nl-1
    int32_t in = s % r, leave = 0, next = (s + MULTIBOX_LAG) % r;
    __m256d sum = zero;
    for (int64_t u = s; u < end; u++) {
        sum = _mm256_add_pd(sum, _mm256_sub_pd(_mm256_loadu_pd(ring + 4 * in), _mm256_loadu_pd(ring + 4 * leave)));
        const __m256d o = _mm256_div_pd(sum, divisor);
        // Lanes 0..2 of this step's results feed lanes 1..3, LAG steps on.
        _mm256_storeu_pd(ring + 4 * next, _mm256_blend_pd(_mm256_permute4x64_pd(o, 0x90),
                                                          _mm256_set1_pd(sample(src, len, s, u + MULTIBOX_LAG)), 1));
        const int64_t t = u - last;
        if (t >= lo && t < hi)
            dst[t - lo] = _mm256_cvtsd_f64(_mm256_castsi256_pd(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(o), pick)));
        if (++in == r) in = 0;
        if (++leave == r) leave = 0;
        if (++next == r) next = 0;
    }
}

/* runsmooth in sweeps of up to four passes (see sweep_avx2). The first
   sweep reads x, the last writes out; between sweeps the series goes
   through the first column of a and b, from offset s on, so of the scratch
   blocks only what is needed is touched. */
LAGKIT_AVX2 static void runsmooth_avx2(const double* x, int32_t s, int32_t p, double* out, int32_t m, int32_t q,
                                       int trimmed, double* a, double* b)
{
    // Aligned by hand to 32 bytes, so that no vector of the ring straddles two
    // cache lines (a straddling store is not forwarded to the load LAG steps
    // on) and no stack realignment is asked of the compiler.
    double store[4 * MULTIBOX_RING + 4];
    double* ring = reinterpret_cast<double*>((reinterpret_cast<uintptr_t>(store) + 31) & ~static_cast<uintptr_t>(31));
    const int32_t r = s + MULTIBOX_LAG + 1;
    const int32_t g = p * (s - 1);
    const int32_t l = s + m + g;
    const int32_t rows = trimmed ? m : m + g;
    const int32_t first = s + (trimmed ? g / 2 : 0);
    for (int32_t c = 0; c < q; c++) {
        const double* src = x + static_cast<ptrdiff_t>(m) * c;
        int64_t len = m;
        double* spare[2] = {a + s, b + s};
        for (int32_t done = 0, sweep = 0; done < p; sweep++) {
            const int nl = p - done < 4 ? p - done : 4;
            done += nl;
            if (done == p && nl == 1) {
                sweep_one(src, len, out + static_cast<ptrdiff_t>(rows) * c, first, first + rows, s);
            } else if (done == p) {
                sweep_avx2(src, len, out + static_cast<ptrdiff_t>(rows) * c, first, first + rows, s, l, nl, ring, r);
            } else {
                double* dst = spare[sweep % 2];
                sweep_avx2(src, len, dst, s, l, s, l, nl, ring, r);
                src = dst;
                len = l - s;
            }
        }
    }
}

#endif

/* Smooths the q columns of the m-by-q matrix x into out, which has
   m + p*(s-1) rows, or m rows when trimmed is nonzero. Takes two zero-filled
   scratch blocks from the host, each column of l = s + m + g doubles: s
   zeros that stay zero, then the series; the host releases them when the
   call ends. The plain form runs the passes one after the other between the
   blocks; the AVX2 form gives the same result in sweeps of four passes.
   Needs s >= 1, p >= 1, m >= 2 and l*q within 32 bits. */
static void runsmooth(const double* x, int32_t s, int32_t p, double* out, int32_t m, int32_t q, int trimmed)
{
    const int32_t g = p * (s - 1);
    const int32_t l = s + m + g;
    double* a = static_cast<double*>(mxCalloc(static_cast<size_t>(l) * q, sizeof(double)));
    double* b = static_cast<double*>(mxCalloc(static_cast<size_t>(l) * q, sizeof(double)));

#ifdef LAGKIT_X86_AVX2
    if (s + MULTIBOX_LAG + 1 <= MULTIBOX_RING && have_avx2()) {
        runsmooth_avx2(x, s, p, out, m, q, trimmed, a, b);
        return;
    }
#endif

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

    // The output and both scratch blocks must fit the machine: a host may
    // promise more than there is, and the system then ends the whole session.
    const int32_t rows = trimmed ? m : static_cast<int32_t>(m + g);
    const uint64_t need = (static_cast<uint64_t>(rows) * static_cast<uint64_t>(q) + 2 * static_cast<uint64_t>(l * q)) *
                          sizeof(double);
    if (need > memory_limit()) { mexErrMsgTxt("MULTIBOX: not enough memory"); return; }

    // Do the job.
    plhs[out_y] = mxCreateDoubleMatrix(static_cast<size_t>(rows), static_cast<size_t>(q), mxREAL);
    runsmooth(mxGetPr(prhs[in_x]), s, p, mxGetPr(plhs[out_y]), m, q, trimmed);
}
