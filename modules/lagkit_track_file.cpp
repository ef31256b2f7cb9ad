// lagkit_track_file: one recording tracked and written to a file, by the
// engine (core/engine.h). The gateway converts: names and values in, the
// written names and the recording's figures out, the engine's errors as
// lagkit:track_file:<what>.
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "engine.h"
#include "engine_args.h"
#include "frame.h"

// Tracks one recording with a single lk_track_file call and returns the names it wrote and, on
// request, a struct of figures. mexFunction sorts the options into two sets: those about writing
// fill an lk_write_options, the others go through the engine's option lookup into an lk_options,
// and both sets go to the same call. Errors found here or reported by the engine leave through
// fail. The list of names is copied into host strings before lk_names_free releases it.
enum { in_in, in_out, in_opts };
enum { out_written, out_info };

// Prints the text through %s, so a percent sign in it is not taken as a format. The host normally
// does not come back from the error call; the return after each use of fail covers the case where
// it does.
static void fail(const char* what, const char* text)
{
    // The prefix takes 18 characters, which leaves 45 for what; anything longer is cut.
    char id[64];
    snprintf(id, sizeof id, "lagkit:track_file:%s", what);
    // Octave puts "lagkit_track_file: " before the text itself.
    mexErrMsgIdAndTxt(id, "%s", text);
}

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    // Check the arguments, before anything is read.
    if (nrhs < 2) {
        fail("usage", "usage: lagkit_track_file(in, out, 'Name', value, ...)");
        return;
    }
    if (nlhs > 2) {
        fail("usage", "at most 2 outputs: [written, info]");
        return;
    }
    std::string in, out, name, value;
    if (!text_of(prhs[in_in], &in) || in.empty()) {
        fail("in", "IN should be a file name");
        return;
    }
    if (!text_of(prhs[in_out], &out) || out.empty()) {
        fail("out", "OUT should be a file name");
        return;
    }
    // Each name needs a value after it, as the loop reads prhs[i + 1]. With only the two file
    // names the count is 0 and the loop does not run.
    if ((nrhs - in_opts) % 2 != 0) {
        fail("options", "options come in name, value pairs");
        return;
    }
    lk_write_options w;
    // These values hold unless a pair below replaces them.
    w.format = lk_format_auto;
    w.exact = false;
    w.unvoiced_nan = false;
    lk_options opt;
    lk_default_options(&opt);
    for (int i = in_opts; i < nrhs; i += 2) {
        char msg[600];
        if (!text_of(prhs[i], &name) || name.empty()) {
            snprintf(msg, sizeof msg, "option names should be text (argument %d)", i + 1);
            fail("options", msg);
            return;
        }
        const mxArray* v = prhs[i + 1];
        if (strcasecmp(name.c_str(), "Format") == 0) {
            if (!text_of(v, &value) || !lk_format_from_name(value.c_str(), &w.format)) {
                snprintf(msg, sizeof msg, "'Format' should be one of: %s", lk_format_names());
                fail("format", msg);
                return;
            }
        } else if (strcasecmp(name.c_str(), "Unvoiced") == 0) {
            if (!text_of(v, &value) || (strcasecmp(value.c_str(), "empty") != 0 && strcasecmp(value.c_str(), "nan") != 0)) {
                fail("unvoiced", "'Unvoiced' should be one of: empty, nan");
                return;
            }
            w.unvoiced_nan = strcasecmp(value.c_str(), "nan") == 0;
        } else if (strcasecmp(name.c_str(), "Exact") == 0) {
            double e;
            // NaN compares unequal to 0 and would switch the option on, so it is refused.
            if (!scalar_of(v, &e) || isnan(e)) {
                fail("exact", "'Exact' should be true or false");
                return;
            }
            w.exact = e != 0;
        } else {
            // Reached only by names that are not about writing; the engine looks them up and gives
            // a negative index for one it does not know.
            const int32_t k = lk_find_option(name.c_str(), lk_face_matlab);
            if (k < 0) {
                char list[160];
                lk_option_list(lk_face_matlab, list, sizeof list);
                snprintf(msg, sizeof msg, "unknown option '%s'; the options are Format, Unvoiced, Exact, %s", name.c_str(), list);
                fail("unknownOption", msg);
                return;
            }
            // An empty numeric or char value skips scalar_of and reaches lk_set_option with the
            // empty flag set and x still NAN.
            const bool empty = mxGetNumberOfElements(v) == 0 && (mxIsNumeric(v) || mxIsChar(v));
            double x = NAN;
            lk_error err;
            // A value that is no scalar is named by its class, for example "a cell value", in an
            // error worded by the engine.
            if (!empty && !scalar_of(v, &x)) {
                char what[64];
                snprintf(what, sizeof what, "a %s value", mxGetClassName(v));
                lk_option_error(lk_fault_value, k, what, lk_face_matlab, &err);
                fail(err.id, err.text);
                return;
            }
            if (!lk_set_option(&opt, k, x, empty, lk_face_matlab, &err)) {
                fail(err.id, err.text);
                return;
            }
        }
    }
    // Tested after the options, so a call with both a bad option and this name reports the option.
    if (out == "-") {
        fail("out", "OUT should be a file name");
        return;
    }

    // Do the job.
    lk_file_info info;
    lk_names written;
    lk_error err;
    if (!lk_track_file(in.c_str(), out.c_str(), &w, &opt, 0, lk_face_matlab, &info, &written, &err)) {
        fail(err.id, err.text);
        return;
    }
    // The names form a 1-by-count row, in the order the engine lists them.
    mxArray* names = mxCreateCellMatrix(1, static_cast<size_t>(written.count));
    for (int32_t i = 0; i < written.count; i++) mxSetCell(names, static_cast<size_t>(i), mxCreateString(written.names[i]));
    lk_names_free(&written);
    plhs[out_written] = names;
    // The host provides a second place in plhs only when two outputs are requested, so info is
    // built and stored only then.
    if (nlhs == 2) {
        const char* fields[] = {"rate", "channels", "samples", "seconds", "frames"};
        mxArray* s = mxCreateStructMatrix(1, 1, 5, fields);
        mxSetField(s, 0, "rate", mxCreateDoubleScalar(info.rate));
        // The counts are returned as doubles, which hold whole numbers exactly up to 2^53.
        mxSetField(s, 0, "channels", mxCreateDoubleScalar(static_cast<double>(info.channels)));
        mxSetField(s, 0, "samples", mxCreateDoubleScalar(static_cast<double>(info.samples)));
        mxSetField(s, 0, "seconds", mxCreateDoubleScalar(info.seconds));
        mxSetField(s, 0, "frames", mxCreateDoubleScalar(static_cast<double>(info.frames)));
        plhs[out_info] = s;
    }
}
