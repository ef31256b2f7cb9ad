// lagkit_track_corpus: a folder or list of recordings tracked on every
// core, by the engine (core/engine.h) as lagkit-track runs it. The gateway
// converts: names and values in, the report struct out, the engine's errors
// as lagkit:track_corpus:<what>.
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

#include "engine.h"
#include "engine_args.h"
#include "frame.h"

#ifdef HAVE_OCTAVE
// Octave's Ctrl-C raises octave_interrupt_state, from its signal handler,
// while this call runs; the run polls it and stops (MATLAB has no such
// flag in its API: there a run goes to its end).
#include <quit.h>

// Turns one host call into one lk_run over all the inputs. mexFunction checks the arguments while
// it fills an lk_run_options, runs it, then copies the result into a one-element report struct;
// errors leave through fail. The options hold bare pointers into strings and a vector local to
// mexFunction, so those must stay unchanged until lk_run returns. Under Octave the run also gets a
// stop callback, which reports a pending interrupt.
static int octave_interrupt(void*) { return octave_interrupt_state > 0; }
#endif

// in_opts is both the index of the first option name and the number of fixed arguments, so nrhs -
// in_opts counts the arguments in the option pairs.
enum { in_inputs, in_outdir, in_opts };
enum { out_report };

// The text goes through a %s format, so a percent sign in an option name or an engine message is
// printed as it stands. MATLAB and Octave leave the gateway inside mexErrMsgIdAndTxt; the return
// after each call to fail ends the work should control come back.
static void fail(const char* what, const char* text)
{
    // The prefix takes 20 characters, which leaves 43 for the last part; snprintf cuts a longer
    // one instead of writing past the end.
    char id[64];
    snprintf(id, sizeof id, "lagkit:track_corpus:%s", what);
    // Octave puts "lagkit_track_corpus: " before the text itself.
    mexErrMsgIdAndTxt(id, "%s", text);
}

// Gives a 1-by-n row of texts. An empty vector gives a 1-by-0 cell, so a report field without
// names is still a cell. Each string belongs to the cell once it is set.
static mxArray* cell_of(const std::vector<std::string>& v)
{
    mxArray* c = mxCreateCellMatrix(1, v.size());
    for (size_t i = 0; i < v.size(); i++) mxSetCell(c, i, mxCreateString(v[i].c_str()));
    return c;
}

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    // Check the arguments, before any work.
    if (nrhs < 2) {
        fail("usage", "usage: lagkit_track_corpus(inputs, outdir, 'Name', value, ...)");
        return;
    }
    if (nlhs > 1) {
        fail("usage", "one output: the report");
        return;
    }
    std::vector<std::string> inputs;
    std::string s;
    // A single text becomes a list of one, so the code after this handles both forms alike.
    if (text_of(prhs[in_inputs], &s)) {
        inputs.push_back(s);
    } else if (mxIsCell(prhs[in_inputs])) {
        // An empty cell array passes: the loop does nothing and the engine is given ninputs of 0.
        for (size_t i = 0; i < mxGetNumberOfElements(prhs[in_inputs]); i++) {
            const mxArray* c = mxGetCell(prhs[in_inputs], i);
            // mxGetCell gives NULL for a cell that was never filled, so that is tested before the
            // text is read.
            if (!c || !text_of(c, &s)) {
                fail("inputs", "INPUTS should be a file or folder name, or a cell array of them");
                return;
            }
            inputs.push_back(s);
        }
    } else {
        fail("inputs", "INPUTS should be a file or folder name, or a cell array of them");
        return;
    }
    for (const std::string& n : inputs)
        if (n.empty()) {
            fail("inputs", "INPUTS: an empty name");
            return;
        }
    std::string outdir, list, root, summary;
    if (!text_of(prhs[in_outdir], &outdir) || outdir.empty()) {
        fail("outdir", "OUTDIR should be a folder name");
        return;
    }
    // An even count guarantees that prhs[i + 1] exists for each name in the loop below. With 5
    // arguments, 3 are left for options, and the call is refused.
    if ((nrhs - in_opts) % 2 != 0) {
        fail("options", "options come in name, value pairs");
        return;
    }
    lk_run_options opt;
    // The defaults come first and the pairs overwrite them, so an option that is not named keeps
    // its default, and of two pairs with the same name the later one counts.
    lk_default_run_options(&opt);
    opt.face = lk_face_matlab;
    opt.progress = 1;
    bool have_list = false, have_root = false, have_summary = false;
    for (int i = in_opts; i < nrhs; i += 2) {
        char msg[600];
        std::string name, value;
        if (!text_of(prhs[i], &name) || name.empty()) {
            // The host counts arguments from 1: a bad name at i = 2 is reported as argument 3.
            snprintf(msg, sizeof msg, "option names should be text (argument %d)", i + 1);
            fail("options", msg);
            return;
        }
        const mxArray* v = prhs[i + 1];
        const char* n = name.c_str();
        double x;
        if (strcasecmp(n, "Format") == 0) {
            if (!text_of(v, &value) || !lk_format_from_name(value.c_str(), &opt.write.format)) {
                snprintf(msg, sizeof msg, "'Format' should be one of: %s", lk_format_names());
                fail("format", msg);
                return;
            }
        } else if (strcasecmp(n, "Unvoiced") == 0) {
            if (!text_of(v, &value) || (strcasecmp(value.c_str(), "empty") != 0 && strcasecmp(value.c_str(), "nan") != 0)) {
                fail("unvoiced", "'Unvoiced' should be one of: empty, nan");
                return;
            }
            opt.write.unvoiced_nan = strcasecmp(value.c_str(), "nan") == 0;
        } else if (strcasecmp(n, "Exact") == 0 || strcasecmp(n, "Progress") == 0) {
            // NaN is refused because NaN != 0 holds, and it would otherwise count as true.
            if (!scalar_of(v, &x) || isnan(x)) {
                snprintf(msg, sizeof msg, "'%s' should be true or false", strcasecmp(n, "Exact") == 0 ? "Exact" : "Progress");
                fail(strcasecmp(n, "Exact") == 0 ? "exact" : "progress", msg);
                return;
            }
            if (strcasecmp(n, "Exact") == 0)
                opt.write.exact = x != 0;
            else
                opt.progress = x != 0 ? 1 : 0;
        } else if (strcasecmp(n, "Jobs") == 0) {
            // Written as !(x >= 1) so that NaN fails too; x < 1 would let it by. The bound of 4096
            // also keeps the cast to int32_t in range.
            if (!scalar_of(v, &x) || !(x >= 1) || x != floor(x) || x > 4096) {
                fail("jobs", "'Jobs' should be a whole number, at least 1");
                return;
            }
            opt.jobs = static_cast<int32_t>(x);
        } else if (strcasecmp(n, "List") == 0 || strcasecmp(n, "Root") == 0 || strcasecmp(n, "Summary") == 0) {
            // The three names share one check; the two flags choose the error text, the target
            // string and its have_ flag.
            const bool is_list = strcasecmp(n, "List") == 0, is_root = strcasecmp(n, "Root") == 0;
            if (!text_of(v, &value) || value.empty()) {
                snprintf(msg, sizeof msg, "'%s' should be a file or folder name", is_list ? "List" : is_root ? "Root" : "Summary");
                fail(is_list ? "list" : is_root ? "root" : "summary", msg);
                return;
            }
            (is_list ? list : is_root ? root : summary) = value;
            (is_list ? have_list : is_root ? have_root : have_summary) = true;
        } else if (strcasecmp(n, "Shard") == 0) {
            const bool ok = mxIsNumeric(v) && !mxIsComplex(v) && !mxIsSparse(v) && mxGetNumberOfElements(v) == 2;
            // Only doubles are read through mxGetPr. A value of another class or size leaves both
            // numbers NAN, which fails each comparison in the next test.
            double k = ok ? (mxIsDouble(v) ? mxGetPr(v)[0] : NAN) : NAN, m = ok && mxIsDouble(v) ? mxGetPr(v)[1] : NAN;
            // [2, 4] passes; [0, 4], [5, 4] and [1.5, 4] do not. The upper bound on m, and k <= m,
            // keep both casts below in range.
            if (!(k >= 1 && k <= m && k == floor(k) && m == floor(m) && m < 2147483647.0)) {
                fail("shard", "'Shard' should be [K, N], whole numbers with 1 <= K <= N");
                return;
            }
            opt.shard_k = static_cast<int32_t>(k);
            opt.shard_n = static_cast<int32_t>(m);
        } else {
            // A name not handled above is looked up among the engine's own options; a negative
            // index means it is unknown there too.
            const int32_t k = lk_find_option(n, lk_face_matlab);
            if (k < 0) {
                char list[160];
                lk_option_list(lk_face_matlab, list, sizeof list);
                snprintf(msg, sizeof msg, "unknown option '%s'; the options are Format, Unvoiced, Exact, Jobs, List, Root, Summary, Shard, Progress, %s", n, list);
                fail("unknownOption", msg);
                return;
            }
            // [] and '' are passed on as empty, with x still NAN, and the engine decides what that
            // means for option k. An empty cell array is not counted here and goes to scalar_of.
            const bool empty = mxGetNumberOfElements(v) == 0 && (mxIsNumeric(v) || mxIsChar(v));
            x = NAN;
            lk_error err;
            if (!empty && !scalar_of(v, &x)) {
                char what[64];
                // The class name makes the wording, such as "a struct value", and the engine
                // builds the full error around it.
                snprintf(what, sizeof what, "a %s value", mxGetClassName(v));
                lk_option_error(lk_fault_value, k, what, lk_face_matlab, &err);
                fail(err.id, err.text);
                return;
            }
            if (!lk_set_option(&opt.tracker, k, x, empty, lk_face_matlab, &err)) {
                fail(err.id, err.text);
                return;
            }
        }
    }

    // Do the job.
    std::vector<const char*> in;
    // The pointers are taken only now that inputs is complete: a later push_back could move the
    // strings they point into.
    for (const std::string& n : inputs) in.push_back(n.c_str());
    opt.inputs = in.data();
    opt.ninputs = static_cast<int64_t>(in.size());
    opt.outdir = outdir.c_str();
    // NULL tells the engine that the option was not given.
    opt.list = have_list ? list.c_str() : NULL;
    opt.root = have_root ? root.c_str() : NULL;
    opt.summary = have_summary ? summary.c_str() : NULL;
#ifdef HAVE_OCTAVE
    opt.stop = octave_interrupt;
#endif
    lk_run_result res;
    lk_error err;
    const bool ok = lk_run(&opt, &res, &err);
    // A failed run that has file results goes on instead, so that its result is freed further down
    // before the error is raised.
    if (!ok && res.nfiles == 0) {
        fail(err.id, err.text);
        return;
    }

    const char* fields[] = {"status", "input", "output", "reason", "seconds"};
    mxArray* files = mxCreateStructMatrix(static_cast<size_t>(res.nfiles), 1, 5, fields);
    std::vector<std::string> by[3];
    // Indexed by r.status, so the order must match the engine's status values: a file with status
    // 2 is reported as "failed" and its input is added to by[2].
    const char* names[3] = {"done", "skipped", "failed"};
    for (int64_t i = 0; i < res.nfiles; i++) {
        const lk_file_result& r = res.files[i];
        const size_t k = static_cast<size_t>(i);
        mxSetField(files, k, "status", mxCreateString(names[r.status]));
        mxSetField(files, k, "input", mxCreateString(r.input));
        mxSetField(files, k, "output", mxCreateString(r.output));
        mxSetField(files, k, "reason", mxCreateString(r.reason));
        mxSetField(files, k, "seconds", mxCreateDoubleScalar(r.seconds));
        by[r.status].push_back(r.input);
    }
    const char* rf[] = {"files", "done", "skipped", "failed", "summary", "seconds", "wall"};
    mxArray* report = mxCreateStructMatrix(1, 1, 7, rf);
    mxSetField(report, 0, "files", files);
    // names serves here as field names as well, so each of its entries must also stand in rf.
    for (int k = 0; k < 3; k++) mxSetField(report, 0, names[k], cell_of(by[k]));
    mxSetField(report, 0, "summary", mxCreateString(res.summary));
    mxSetField(report, 0, "seconds", mxCreateDoubleScalar(res.seconds));
    mxSetField(report, 0, "wall", mxCreateDoubleScalar(res.wall));
    // The texts and numbers have been copied into host arrays by now, so the report does not
    // depend on res.
    lk_run_free(&res);
    if (!ok) {
        // The run happened, its summary could not be written: an error
        // still, after which the report is lost; say so in the message.
        mxDestroyArray(report);
        fail(err.id, err.text);
        return;
    }
    // plhs has room for one value even when nlhs is 0; the host then assigns it to ans.
    plhs[out_report] = report;
}
