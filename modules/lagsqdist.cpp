// lagsqdist: R(j, i) = sum over k = 0..N-1 of (X[xl + N*j + k] - Y[yl + N*j + k])^2,
// with (xl, yl) the lag pair in column i of LAGS; R is written in place.
#include "frame.h"

/* Vector paths, chosen at run time (see sys.h). */
#ifdef LAGKIT_X86_SIMD
#include <immintrin.h>
#endif

/* Every element is its own sum, started from 0 and taken in increasing k, so
   the fast paths below work on many elements side by side and never split or
   reorder one sum. Two facts they rely on: 0 + d*d is d*d (a square is never
   -0), and (a - b)^2 and (b - a)^2 are the same double, so either signal may
   be the broadcast operand. */

/* One column, plain loops: the fallback, and the rows the vector paths leave. */
static void column_plain(const double* xs, const double* ys, double* out, int32_t n, int32_t j0, int32_t mr)
{
    for (int32_t j = j0; j < mr; j++) {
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

/* Number of columns from i on that share one offset into one signal while
   their offsets into the other rise by one per column. *bx tells which
   signal holds the shared offset (true: X). */
static int32_t run_length(const double* lags, int32_t i, int32_t nr, bool* bx)
{
    const ptrdiff_t c = 2 * static_cast<ptrdiff_t>(i);
    const int32_t xl = trunc_to_int(lags[c]), yl = trunc_to_int(lags[c + 1]);
    if (i + 1 >= nr) return 1;
    const int32_t xn = trunc_to_int(lags[c + 2]), yn = trunc_to_int(lags[c + 3]);
    int32_t dx, dy;
    if (xn == xl && yn - yl == 1) { dx = 0; dy = 1; *bx = true; }
    else if (yn == yl && xn - xl == 1) { dx = 1; dy = 0; *bx = false; }
    else return 1;
    int32_t len = 2;
    while (i + len < nr && len < 16) {
        const ptrdiff_t e = 2 * static_cast<ptrdiff_t>(i + len);
        if (trunc_to_int(lags[e]) != xl + dx * len || trunc_to_int(lags[e + 1]) != yl + dy * len) break;
        len++;
    }
    return len;
}

#ifdef LAGKIT_X86_AVX2

/* 4*nv consecutive columns against one shared signal: b is the shared signal
   at its offset, v the other signal at the first column's offset (column c
   reads v + c). Per k one broadcast of b[k] serves all columns; two rows are
   summed at once so that enough sums are in flight. Column c of the group is
   written to out + c*mr. */
LAGKIT_AVX2 static LAGKIT_INLINE void group_avx2_body(const double* b, const double* v, double* out,
                                                      int32_t n, int32_t mr, int nv)
{
    int32_t j = 0;
    for (; j + 2 <= mr; j += 2) {
        const double* b0 = b + static_cast<ptrdiff_t>(n) * j;
        const double* v0 = v + static_cast<ptrdiff_t>(n) * j;
        const double* b1 = b0 + n;
        const double* v1 = v0 + n;
        __m256d a0[4], a1[4];
        for (int q = 0; q < nv; q++) a0[q] = a1[q] = _mm256_setzero_pd();
        for (int32_t k = 0; k < n; k++) {
            const __m256d p0 = _mm256_broadcast_sd(b0 + k);
            const __m256d p1 = _mm256_broadcast_sd(b1 + k);
            for (int q = 0; q < nv; q++) {
                const __m256d d0 = _mm256_sub_pd(p0, _mm256_loadu_pd(v0 + k + 4 * q));
                const __m256d d1 = _mm256_sub_pd(p1, _mm256_loadu_pd(v1 + k + 4 * q));
                a0[q] = _mm256_add_pd(a0[q], _mm256_mul_pd(d0, d0));
                a1[q] = _mm256_add_pd(a1[q], _mm256_mul_pd(d1, d1));
            }
        }
        for (int q = 0; q < nv; q++) {
            double t0[4], t1[4];
            _mm256_storeu_pd(t0, a0[q]);
            _mm256_storeu_pd(t1, a1[q]);
            for (int l = 0; l < 4; l++) {
                double* o = out + static_cast<ptrdiff_t>(mr) * (4 * q + l) + j;
                o[0] = t0[l];
                o[1] = t1[l];
            }
        }
    }
    if (j < mr) {
        const double* b0 = b + static_cast<ptrdiff_t>(n) * j;
        const double* v0 = v + static_cast<ptrdiff_t>(n) * j;
        __m256d a0[4];
        for (int q = 0; q < nv; q++) a0[q] = _mm256_setzero_pd();
        for (int32_t k = 0; k < n; k++) {
            const __m256d p0 = _mm256_broadcast_sd(b0 + k);
            for (int q = 0; q < nv; q++) {
                const __m256d d0 = _mm256_sub_pd(p0, _mm256_loadu_pd(v0 + k + 4 * q));
                a0[q] = _mm256_add_pd(a0[q], _mm256_mul_pd(d0, d0));
            }
        }
        for (int q = 0; q < nv; q++) {
            double t0[4];
            _mm256_storeu_pd(t0, a0[q]);
            for (int l = 0; l < 4; l++) out[static_cast<ptrdiff_t>(mr) * (4 * q + l) + j] = t0[l];
        }
    }
}

LAGKIT_AVX2 static void group_avx2(const double* b, const double* v, double* out, int32_t n, int32_t mr, int nv)
{
    switch (nv) {
    case 4: group_avx2_body(b, v, out, n, mr, 4); break;
    case 3: group_avx2_body(b, v, out, n, mr, 3); break;
    case 2: group_avx2_body(b, v, out, n, mr, 2); break;
    default: group_avx2_body(b, v, out, n, mr, 1); break;
    }
}

/* Adds to acc (one lane per row) the squared differences of 4 rows at
   k .. k+3: the 4x4 block is transposed so that each lane takes its own
   row's terms in increasing k. xs, ys point at the first row's block. */
LAGKIT_AVX2 static LAGKIT_INLINE __m256d rows4_step(__m256d acc, const double* xs, const double* ys, int32_t n)
{
    __m256d d[4];
    for (int l = 0; l < 4; l++) {
        d[l] = _mm256_sub_pd(_mm256_loadu_pd(xs + static_cast<ptrdiff_t>(n) * l),
                             _mm256_loadu_pd(ys + static_cast<ptrdiff_t>(n) * l));
        d[l] = _mm256_mul_pd(d[l], d[l]);
    }
    const __m256d t0 = _mm256_unpacklo_pd(d[0], d[1]);
    const __m256d t1 = _mm256_unpackhi_pd(d[0], d[1]);
    const __m256d t2 = _mm256_unpacklo_pd(d[2], d[3]);
    const __m256d t3 = _mm256_unpackhi_pd(d[2], d[3]);
    acc = _mm256_add_pd(acc, _mm256_permute2f128_pd(t0, t2, 0x20));
    acc = _mm256_add_pd(acc, _mm256_permute2f128_pd(t1, t3, 0x20));
    acc = _mm256_add_pd(acc, _mm256_permute2f128_pd(t0, t2, 0x31));
    acc = _mm256_add_pd(acc, _mm256_permute2f128_pd(t1, t3, 0x31));
    return acc;
}

/* The term at k of 4 rows, gathered lane by lane (the last n % 4 terms). */
LAGKIT_AVX2 static LAGKIT_INLINE __m256d rows4_one(__m256d acc, const double* xs, const double* ys, int32_t n)
{
    const ptrdiff_t s = n;
    const __m256d d = _mm256_sub_pd(_mm256_set_pd(xs[3 * s], xs[2 * s], xs[s], xs[0]),
                                    _mm256_set_pd(ys[3 * s], ys[2 * s], ys[s], ys[0]));
    return _mm256_add_pd(acc, _mm256_mul_pd(d, d));
}

/* One column with any offsets and n >= 4: 8 (then 4) rows side by side, the
   rows of a column being stored next to each other. */
LAGKIT_AVX2 static void column_avx2(const double* xs, const double* ys, double* out, int32_t n, int32_t mr)
{
    const int32_t n4 = n & ~3;
    int32_t j = 0;
    for (; j + 8 <= mr; j += 8) {
        const double* xa = xs + static_cast<ptrdiff_t>(n) * j;
        const double* ya = ys + static_cast<ptrdiff_t>(n) * j;
        const double* xb = xa + static_cast<ptrdiff_t>(n) * 4;
        const double* yb = ya + static_cast<ptrdiff_t>(n) * 4;
        __m256d a = _mm256_setzero_pd(), c = _mm256_setzero_pd();
        int32_t k = 0;
        for (; k < n4; k += 4) {
            a = rows4_step(a, xa + k, ya + k, n);
            c = rows4_step(c, xb + k, yb + k, n);
        }
        for (; k < n; k++) {
            a = rows4_one(a, xa + k, ya + k, n);
            c = rows4_one(c, xb + k, yb + k, n);
        }
        _mm256_storeu_pd(out + j, a);
        _mm256_storeu_pd(out + j + 4, c);
    }
    for (; j + 4 <= mr; j += 4) {
        const double* xa = xs + static_cast<ptrdiff_t>(n) * j;
        const double* ya = ys + static_cast<ptrdiff_t>(n) * j;
        __m256d a = _mm256_setzero_pd();
        int32_t k = 0;
        for (; k < n4; k += 4) a = rows4_step(a, xa + k, ya + k, n);
        for (; k < n; k++) a = rows4_one(a, xa + k, ya + k, n);
        _mm256_storeu_pd(out + j, a);
    }
    column_plain(xs, ys, out, n, j, mr);
}

/* n = 1: out[j] = (xs[j] - ys[j])^2, a stream through the column. With
   stream set the stores bypass the caches (for results far larger than
   them): they start once out + j is 32-byte aligned. */
LAGKIT_AVX2 static void squares_avx2(const double* xs, const double* ys, double* out, int32_t mr, bool stream)
{
    int32_t j = 0;
    if (stream) {
        for (; j < mr && (reinterpret_cast<uintptr_t>(out + j) & 31) != 0; j++) {
            const double d = xs[j] - ys[j];
            out[j] = d * d;
        }
        for (; j + 8 <= mr; j += 8) {
            const __m256d d0 = _mm256_sub_pd(_mm256_loadu_pd(xs + j), _mm256_loadu_pd(ys + j));
            const __m256d d1 = _mm256_sub_pd(_mm256_loadu_pd(xs + j + 4), _mm256_loadu_pd(ys + j + 4));
            _mm256_stream_pd(out + j, _mm256_mul_pd(d0, d0));
            _mm256_stream_pd(out + j + 4, _mm256_mul_pd(d1, d1));
        }
    }
    for (; j + 8 <= mr; j += 8) {
        const __m256d d0 = _mm256_sub_pd(_mm256_loadu_pd(xs + j), _mm256_loadu_pd(ys + j));
        const __m256d d1 = _mm256_sub_pd(_mm256_loadu_pd(xs + j + 4), _mm256_loadu_pd(ys + j + 4));
        _mm256_storeu_pd(out + j, _mm256_mul_pd(d0, d0));
        _mm256_storeu_pd(out + j + 4, _mm256_mul_pd(d1, d1));
    }
    for (; j < mr; j++) {
        const double d = xs[j] - ys[j];
        out[j] = d * d;
    }
}

/* Makes the streamed stores visible before the call returns. */
LAGKIT_AVX2 static void end_stream_avx2() { _mm_sfence(); }

#endif

#if defined(LAGKIT_X86_SIMD) && defined(__SSE2__)

/* The SSE2 form of group_avx2 (every x86-64 has it): 2*nv columns. */
static LAGKIT_INLINE void group_sse2_body(const double* b, const double* v, double* out,
                                          int32_t n, int32_t mr, int nv)
{
    for (int32_t j = 0; j < mr; j++) {
        const double* b0 = b + static_cast<ptrdiff_t>(n) * j;
        const double* v0 = v + static_cast<ptrdiff_t>(n) * j;
        __m128d a0[4];
        for (int q = 0; q < nv; q++) a0[q] = _mm_setzero_pd();
        for (int32_t k = 0; k < n; k++) {
            const __m128d p0 = _mm_set1_pd(b0[k]);
            for (int q = 0; q < nv; q++) {
                const __m128d d0 = _mm_sub_pd(p0, _mm_loadu_pd(v0 + k + 2 * q));
                a0[q] = _mm_add_pd(a0[q], _mm_mul_pd(d0, d0));
            }
        }
        for (int q = 0; q < nv; q++) {
            double t0[2];
            _mm_storeu_pd(t0, a0[q]);
            out[static_cast<ptrdiff_t>(mr) * (2 * q) + j] = t0[0];
            out[static_cast<ptrdiff_t>(mr) * (2 * q + 1) + j] = t0[1];
        }
    }
}

static void group_sse2(const double* b, const double* v, double* out, int32_t n, int32_t mr, int nv)
{
    switch (nv) {
    case 4: group_sse2_body(b, v, out, n, mr, 4); break;
    case 3: group_sse2_body(b, v, out, n, mr, 3); break;
    case 2: group_sse2_body(b, v, out, n, mr, 2); break;
    default: group_sse2_body(b, v, out, n, mr, 1); break;
    }
}

#endif

/* Fills the mr-by-nr matrix r with block sums of squared differences of x and
   y, each column at its own pair of 0-based offsets (lags holds 2 per
   column). The gateway has checked that every sample read lies inside x and
   y. With n <= 0 every block is empty and every element becomes 0. Columns
   that share one offset and step the other by one are done in groups; the
   other columns one at a time. */
static void lagsqdist(const double* x, const double* y, double* r, const double* lags,
                      int32_t n, int32_t mr, int32_t nr)
{
    if (n <= 0) {
        const ptrdiff_t count = static_cast<ptrdiff_t>(mr) * nr;
        for (ptrdiff_t e = 0; e < count; e++) r[e] = 0.0;
        return;
    }
#ifdef LAGKIT_X86_SIMD
    const bool avx2 = have_avx2();
#endif
#ifdef LAGKIT_X86_AVX2
    // Results of 32 MB or more go past the caches to memory (n = 1).
    const bool stream = static_cast<int64_t>(mr) * nr >= (int64_t(1) << 22);
#endif
    int32_t i = 0;
    while (i < nr) {
        double* out = r + static_cast<ptrdiff_t>(mr) * i;
        const double* xs = x + trunc_to_int(lags[2 * static_cast<ptrdiff_t>(i)]);
        const double* ys = y + trunc_to_int(lags[2 * static_cast<ptrdiff_t>(i) + 1]);
        if (n > 1) {
            bool bx = true;
            const int32_t run = run_length(lags, i, nr, &bx);
            const double* b = bx ? xs : ys;
            const double* v = bx ? ys : xs;
            (void)b;
            (void)v;
            (void)run;
#ifdef LAGKIT_X86_AVX2
            if (avx2 && run >= 4) {
                group_avx2(b, v, out, n, mr, run / 4);
                i += run & ~3;
                continue;
            }
#endif
#if defined(LAGKIT_X86_SIMD) && defined(__SSE2__)
            if (!avx2 && run >= 2) {
                const int nv = run >= 8 ? 4 : run / 2;
                group_sse2(b, v, out, n, mr, nv);
                i += 2 * nv;
                continue;
            }
#endif
        }
#ifdef LAGKIT_X86_AVX2
        if (avx2 && n == 1) {
            squares_avx2(xs, ys, out, mr, stream);
            i++;
            continue;
        }
        if (avx2 && n >= 4) {
            column_avx2(xs, ys, out, n, mr);
            i++;
            continue;
        }
#endif
        column_plain(xs, ys, out, n, 0, mr);
        i++;
    }
#ifdef LAGKIT_X86_AVX2
    if (avx2 && stream) end_stream_avx2();
#endif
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
    (void)plhs;

    // Check the arguments. The result goes into R: a requested output could
    // only fail in the host after R had been written.
    if (nrhs != 4 && nrhs != 5) { mexErrMsgTxt("LAGSQDIST takes 4 or 5 input arguments"); return; }
    if (nlhs >= 1) { mexErrMsgTxt("LAGSQDIST returns no output: R is changed in place"); return; }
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
    // The kernel reads the signals and the lags while it writes R: an R that
    // overlaps them would change what later columns read (and a lag so
    // changed could point past the signals).
    const int64_t nelem = static_cast<int64_t>(mr) * nr;
    if (overlaps(r, nelem, x, mx) || overlaps(r, nelem, y, my)) {
        mexErrMsgTxt("LAGSQDIST: R should not share storage with X or Y");
        return;
    }
    if (overlaps(r, nelem, lags, 2 * static_cast<int64_t>(nl))) {
        mexErrMsgTxt("LAGSQDIST: R should not share storage with LAGS");
        return;
    }

    // Do the job.
    lagsqdist(x, y, r, lags, n, mr, nr);
}
