// lagkit_track: [f0, ap, t, pv] = lagkit_track (x, fs, 'Name', value, ...),
// the period tracker of the core (core/lagkit.h) for MATLAB and Octave: the
// arguments are checked and converted here, the core does the rest.
#include "frame.h"
#include "lagkit.h"

#include <stdio.h>
#include <string.h>

enum { in_x, in_fs, in_options };
enum { out_f0, out_ap, out_t, out_pv };

/* Ends the call with lagkit:track:<id> and the text after the function's
   name (Octave puts the name in front itself). */
static void fail(const char* id, const char* text)
{
    char full[64];
    snprintf(full, sizeof full, "lagkit:track:%s", id);
#ifdef HAVE_OCTAVE
    mexErrMsgIdAndTxt(full, "%s", text);
#else
    mexErrMsgIdAndTxt(full, "lagkit_track: %s", text);
#endif
}

static void fail_with(const lk_error* err) { fail(err->id, err->text); }

/* True for a real, full array of a numeric class. */
static bool is_plain_numeric(const mxArray* a) { return mxIsNumeric(a) && !mxIsComplex(a) && !mxIsSparse(a); }

/* The sample type of a numeric class; false for any other class. */
static bool type_of(const mxArray* a, lk_type* t)
{
    switch (mxGetClassID(a)) {
    case mxDOUBLE_CLASS: *t = lk_double; return true;
    case mxSINGLE_CLASS: *t = lk_single; return true;
    case mxINT8_CLASS: *t = lk_int8; return true;
    case mxUINT8_CLASS: *t = lk_uint8; return true;
    case mxINT16_CLASS: *t = lk_int16; return true;
    case mxUINT16_CLASS: *t = lk_uint16; return true;
    case mxINT32_CLASS: *t = lk_int32; return true;
    case mxUINT32_CLASS: *t = lk_uint32; return true;
    case mxINT64_CLASS: *t = lk_int64; return true;
    case mxUINT64_CLASS: *t = lk_uint64; return true;
    default: return false;
    }
}

/* The value of a real, full numeric scalar of any class, as a double. */
static bool scalar_value(const mxArray* a, double* v)
{
    lk_type t;
    if (!is_plain_numeric(a) || !type_of(a, &t) || mxGetM(a) != 1 || mxGetN(a) != 1 ||
        mxGetNumberOfDimensions(a) != 2)
        return false;
    const void* d = mxGetData(a);
    if (!d) return false;
    switch (t) {
    case lk_double: *v = *static_cast<const double*>(d); break;
    case lk_single: *v = *static_cast<const float*>(d); break;
    case lk_int8: *v = *static_cast<const int8_t*>(d); break;
    case lk_uint8: *v = *static_cast<const uint8_t*>(d); break;
    case lk_int16: *v = *static_cast<const int16_t*>(d); break;
    case lk_uint16: *v = *static_cast<const uint16_t*>(d); break;
    case lk_int32: *v = *static_cast<const int32_t*>(d); break;
    case lk_uint32: *v = *static_cast<const uint32_t*>(d); break;
    case lk_int64: *v = static_cast<double>(*static_cast<const int64_t*>(d)); break;
    case lk_uint64: *v = static_cast<double>(*static_cast<const uint64_t*>(d)); break;
    }
    return true;
}

static bool is_empty(const mxArray* a)
{
    const size_t nd = mxGetNumberOfDimensions(a);
    const auto* dims = mxGetDimensions(a);
    for (size_t i = 0; i < nd; i++)
        if (dims[i] == 0) return true;
    return false;
}

static bool is_row(const mxArray* a) { return mxGetNumberOfDimensions(a) == 2 && mxGetM(a) == 1; }

/* How the option value a is described when it is not a finite real
   number: its text, "an empty value", its size, its class, "a complex
   number", or the number itself. */
static void describe(const mxArray* a, double v, char* buf, size_t size)
{
    if (mxIsChar(a)) {
        char text[200];
        mxGetString(a, text, sizeof text);
        snprintf(buf, size, "'%s'", text);
    } else if (is_empty(a)) {
        snprintf(buf, size, "an empty value");
    } else if (!(mxGetM(a) == 1 && mxGetN(a) == 1 && mxGetNumberOfDimensions(a) == 2)) {
        const size_t nd = mxGetNumberOfDimensions(a);
        const auto* dims = mxGetDimensions(a);
        snprintf(buf, size, "a [");
        for (size_t i = 0; i < nd; i++) {
            const size_t len = strlen(buf);
            snprintf(buf + len, size - len, i ? " %lu" : "%lu", static_cast<unsigned long>(dims[i]));
        }
        const size_t len = strlen(buf);
        snprintf(buf + len, size - len, "] array");
    } else if (!mxIsNumeric(a)) {
        snprintf(buf, size, "a %s", mxGetClassName(a));
    } else if (mxIsComplex(a)) {
        snprintf(buf, size, "a complex number");
    } else if (mxIsSparse(a)) {
        snprintf(buf, size, "a sparse number");
    } else if (v != v) {
        snprintf(buf, size, "NaN");
    } else {
        snprintf(buf, size, v > 0 ? "Inf" : "-Inf");
    }
}

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    lk_error err;
    char text[480];

    // Check the arguments, in the order the help text gives the messages.
    if (nrhs < 2) {
        fail("usage", "takes a signal X and its rate FS: [f0, ap, t, pv] = lagkit_track (x, fs, 'Name', value, ...)");
        return;
    }
    if (nlhs > 4) { fail("usage", "gives at most 4 outputs: [f0, ap, t, pv]"); return; }
    const mxArray* x = prhs[in_x];
    lk_type type = lk_double;
    if (!mxIsNumeric(x) || !type_of(x, &type)) {
        snprintf(text, sizeof text, "X should be a real numeric vector or matrix, got a %s", mxGetClassName(x));
        fail("signal", text);
        return;
    }
    if (mxIsComplex(x)) { fail("complex", "X should be real, got complex values"); return; }
    if (mxGetNumberOfDimensions(x) > 2) {
        snprintf(text, sizeof text,
                 "X should be a vector or a matrix with one channel per column, got %lu dimensions",
                 static_cast<unsigned long>(mxGetNumberOfDimensions(x)));
        fail("signal", text);
        return;
    }
    if (mxIsSparse(x)) { fail("sparse", "X should be a full array, got a sparse one; pass full (X)"); return; }
    const size_t rows = mxGetM(x), cols = mxGetN(x);
    const bool row = is_row(x);
    if (!row && rows > 1 && rows < cols) {
        snprintf(text, sizeof text,
                 "X has %lu rows and %lu columns; channels go in columns, one row per sample (transpose X)",
                 static_cast<unsigned long>(rows), static_cast<unsigned long>(cols));
        fail("orientation", text);
        return;
    }
    double fs = 0;
    if (!scalar_value(prhs[in_fs], &fs)) fs = -1; // the rate's message, whatever was wrong
    if (!lk_check_rate(fs, lk_face_matlab, &err)) { fail_with(&err); return; }

    lk_options opt;
    lk_default_options(&opt);
    const int nopt = nrhs - in_options;
    if (nopt % 2 != 0) {
        lk_option_error(lk_fault_pairs, 0, NULL, lk_face_matlab, &err);
        fail_with(&err);
        return;
    }
    for (int k = 0; k < nopt; k += 2) {
        const mxArray* name = prhs[in_options + k];
        const mxArray* value = prhs[in_options + k + 1];
        char buf[240];
        if (!mxIsChar(name) || !is_row(name)) {
            lk_option_error(lk_fault_not_name, k / 2 + 1, NULL, lk_face_matlab, &err);
            fail_with(&err);
            return;
        }
        mxGetString(name, buf, sizeof buf);
        const int32_t i = lk_find_option(buf, lk_face_matlab);
        if (i < 0) {
            lk_option_error(lk_fault_unknown, 0, buf, lk_face_matlab, &err);
            fail_with(&err);
            return;
        }
        double v = 0;
        const bool empty = is_empty(value);
        const bool scalar = scalar_value(value, &v);
        if (empty && lk_option_table[i].empty_is_default) {
            lk_set_option(&opt, i, 0, true, lk_face_matlab, &err);
            continue;
        }
        if (!scalar || !lk_set_option(&opt, i, v, false, lk_face_matlab, &err)) {
            describe(value, v, buf, sizeof buf);
            lk_option_error(lk_fault_value, i, buf, lk_face_matlab, &err);
            fail_with(&err);
            return;
        }
    }

    // The signal as the core reads it: samples down the columns (along the
    // row of a row vector), one channel per column.
    lk_signal sig;
    sig.data = mxGetData(x);
    sig.type = type;
    sig.n = static_cast<int64_t>(row ? cols : rows);
    sig.nch = row ? 1 : static_cast<int64_t>(cols);
    sig.sample_stride = 1;
    sig.channel_stride = static_cast<int64_t>(rows);
    if (!lk_check(sig.n, fs, &opt, lk_face_matlab, &err)) { fail_with(&err); return; }

    // Do the job.
    const int64_t nf = lk_frame_count(sig.n, fs, &opt);
    const size_t nch = static_cast<size_t>(sig.nch);
    mxArray* f0 = mxCreateDoubleMatrix(static_cast<size_t>(nf), nch, mxREAL);
    mxArray* ap = mxCreateDoubleMatrix(static_cast<size_t>(nf), nch, mxREAL);
    mxArray* t = mxCreateDoubleMatrix(static_cast<size_t>(nf), 1, mxREAL);
    mxArray* pv = mxCreateDoubleMatrix(static_cast<size_t>(nf), nch, mxREAL);
    if (!lk_track(&sig, fs, &opt, thread_count(), mxGetPr(f0), mxGetPr(ap), mxGetPr(t), mxGetPr(pv), &err)) {
        fail_with(&err);
        return;
    }
    plhs[out_f0] = f0;
    if (nlhs > out_ap) plhs[out_ap] = ap;
    if (nlhs > out_t) plhs[out_t] = t;
    if (nlhs > out_pv) plhs[out_pv] = pv;
}
