// lagkit._lagkit: the Python face of the tracker. It converts a numpy array
// and keyword values into the core's lk_signal and lk_options, calls the
// core with the GIL released, and turns the core's lk_error into a Python
// exception. The package lagkit (lagkit/__init__.py) builds the function
// users call, its signature and its help from this module's option table.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "lagkit.h"
#ifdef LAGKIT_PY_ENGINE
#include "engine.h"
#endif
#include "sys.h"

namespace py = pybind11;

// Raises exc_type (ValueError, TypeError, MemoryError, OSError) with text
// after the function's name ("lagkit.track: ") and the identifier
// "lagkit:<fn>:<id>" as its attribute `identifier`.
[[noreturn]] static void throw_error(PyObject* exc_type, const char* id, const std::string& text,
                                     const char* fn = "track")
{
    py::object exc = py::reinterpret_borrow<py::object>(exc_type)("lagkit." + std::string(fn) + ": " + text);
    exc.attr("identifier") = "lagkit:" + std::string(fn) + ":" + id;
    PyErr_SetObject(exc_type, exc.ptr());
    throw py::error_already_set();
}

// The core's failure: MemoryError for an analysis larger than the machine,
// exc_type (ValueError unless said) for any other.
[[noreturn]] static void throw_core(const lk_error& err, PyObject* exc_type = PyExc_ValueError,
                                    const char* fn = "track")
{
    throw_error(std::string(err.id) == "memory" ? PyExc_MemoryError : exc_type, err.id, err.text, fn);
}

static std::string type_name(py::handle obj)
{
    return py::str(obj.get_type().attr("__name__")).cast<std::string>();
}

// *value = float(obj) for a real number (a Python or numpy int or float;
// not a text, which float() would parse, nor a complex number).
static bool real_number(py::handle obj, double* value)
{
    if (!PyNumber_Check(obj.ptr()) || PyComplex_Check(obj.ptr())) return false;
    *value = PyFloat_AsDouble(obj.ptr());
    if (*value == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    return true;
}

// The sample type of a numpy dtype, by kind and size; false for any other.
static bool sample_type(const py::dtype& dt, lk_type* type)
{
    const char kind = dt.kind();
    const py::ssize_t size = dt.itemsize();
    if (kind == 'f' && size == 8) *type = lk_double;
    else if (kind == 'f' && size == 4) *type = lk_single;
    else if (kind == 'i' && size == 1) *type = lk_int8;
    else if (kind == 'i' && size == 2) *type = lk_int16;
    else if (kind == 'i' && size == 4) *type = lk_int32;
    else if (kind == 'i' && size == 8) *type = lk_int64;
    else if (kind == 'u' && size == 1) *type = lk_uint8;
    else if (kind == 'u' && size == 2) *type = lk_uint16;
    else if (kind == 'u' && size == 4) *type = lk_uint32;
    else if (kind == 'u' && size == 8) *type = lk_uint64;
    else return false;
    return true;
}

// x as a numpy array whose samples the core can read where they are: any
// real float or integer dtype in any strides. Only an array in the other
// byte order, or with strides that are not whole samples (a field of a
// packed record array), is copied, into the same dtype in native order.
static py::array signal_array(py::handle obj)
{
    py::module_ np = py::module_::import("numpy");
    py::array a = py::reinterpret_borrow<py::object>(obj);
    if (!py::isinstance<py::array>(obj)) {
        try {
            a = np.attr("asarray")(obj);
        } catch (py::error_already_set&) {
            throw_error(PyExc_TypeError, "signal", "x should be a real numeric array, got " + type_name(obj));
        }
    }
    const py::dtype dt = a.dtype();
    lk_type type;
    if (dt.kind() == 'c')
        throw_error(PyExc_TypeError, "complex", "x should be real, got complex values");
    if (!sample_type(dt, &type))
        throw_error(PyExc_TypeError, "signal",
                    "x should be a real numeric array (float32, float64 or an integer type), got dtype " +
                        py::str(py::handle(dt)).cast<std::string>());
    bool whole = true;
    for (py::ssize_t d = 0; d < a.ndim(); d++)
        if (a.strides(d) % dt.itemsize() != 0) whole = false;
    if (!dt.attr("isnative").cast<bool>() || !whole)
        a = np.attr("ascontiguousarray")(a, dt.attr("newbyteorder")("="));
    return a;
}

// The options given as keywords, into opt, with the core's texts for an
// unknown name (TypeError) and for a value that is not a number (TypeError,
// the value described as Python shows it); None is an empty value, which
// stands for the default where the table says so.
static void read_options(py::dict given, lk_options* opt, const char* fn = "track")
{
    lk_error err;
    lk_default_options(opt);
    for (auto item : given) {
        const std::string key = py::str(item.first).cast<std::string>();
        const int32_t i = lk_find_option(key.c_str(), lk_face_python);
        if (i < 0) {
            lk_option_error(lk_fault_unknown, -1, key.c_str(), lk_face_python, &err);
            throw_core(err, PyExc_TypeError, fn);
        }
        py::handle v = item.second;
        double value = NAN;
        const bool empty = v.is_none();
        if (!empty && !real_number(v, &value)) {
            const std::string what = py::isinstance<py::str>(v) ? py::repr(v).cast<std::string>() : "a " + type_name(v);
            lk_option_error(lk_fault_value, i, what.c_str(), lk_face_python, &err);
            throw_core(err, PyExc_TypeError, fn);
        }
        if (!lk_set_option(opt, i, value, empty, lk_face_python, &err)) throw_core(err, PyExc_ValueError, fn);
    }
}

// A call's arguments, checked and converted; x holds the samples sig reads.
// (In an unnamed namespace, as pybind11's types are hidden.)
namespace {
struct call {
    py::array x;
    lk_signal sig;
    double fs;
    lk_options opt;
    int64_t nf;
};
}

static call read_call(py::handle x_obj, py::handle fs_obj, py::dict given)
{
    py::array x = signal_array(x_obj);

    // A vector is one channel; a matrix holds one channel per column, and a
    // single row is one channel too. A matrix of several rows with more
    // columns than rows is refused rather than guessed at, as in Octave: it
    // is most likely channels in rows (librosa's layout).
    lk_signal sig;
    sig.data = x.data();
    sample_type(x.dtype(), &sig.type);
    const py::ssize_t item = x.itemsize();
    if (x.ndim() == 1) {
        sig.n = x.shape(0);
        sig.nch = 1;
        sig.sample_stride = x.strides(0) / item;
        sig.channel_stride = sig.n;
    } else if (x.ndim() == 2) {
        const int64_t rows = x.shape(0), cols = x.shape(1);
        if (rows == 1) {
            sig.n = cols;
            sig.nch = 1;
            sig.sample_stride = x.strides(1) / item;
            sig.channel_stride = cols;
        } else if (rows > 1 && rows < cols) {
            char text[200];
            snprintf(text, sizeof text,
                     "x has %lld rows and %lld columns; channels go in columns, one row per sample (pass x.T)",
                     (long long)rows, (long long)cols);
            throw_error(PyExc_ValueError, "orientation", text);
        } else {
            sig.n = rows;
            sig.nch = cols;
            sig.sample_stride = x.strides(0) / item;
            sig.channel_stride = x.strides(1) / item;
        }
    } else {
        throw_error(PyExc_ValueError, "signal",
                    "x should be a vector or a matrix with one channel per column, got " +
                        std::to_string(x.ndim()) + " dimensions");
    }

    // The rate, then the options, then all of them together, as the other
    // faces check them.
    lk_error err;
    double fs = NAN;
    const bool number = real_number(fs_obj, &fs);
    if (!lk_check_rate(number ? fs : NAN, lk_face_python, &err))
        throw_core(err, number ? PyExc_ValueError : PyExc_TypeError);
    lk_options opt;
    read_options(given, &opt);
    if (!lk_check(sig.n, fs, &opt, lk_face_python, &err)) throw_core(err);
    return call{x, sig, fs, opt, lk_frame_count(sig.n, fs, &opt)};
}

// track(x, fs, options) -> (f0, ap, t, pv), options a dict of keywords;
// see lagkit.track.
static py::tuple track(py::handle x_obj, py::handle fs_obj, py::dict given)
{
    const call c = read_call(x_obj, fs_obj, given);
    const py::ssize_t nfs = (py::ssize_t)c.nf, nchs = (py::ssize_t)c.sig.nch;
    const bool matrix = c.x.ndim() == 2;
    using fmat = py::array_t<double, py::array::f_style>;
    const std::vector<py::ssize_t> shape =
        matrix ? std::vector<py::ssize_t>{nfs, nchs} : std::vector<py::ssize_t>{nfs};
    fmat f0(shape), ap(shape), pv(shape);
    py::array_t<double> t(std::vector<py::ssize_t>{nfs});

    lk_error err;
    bool ok;
    {
        // The arrays stay referenced here while other Python threads run.
        py::gil_scoped_release unlocked;
        ok = lk_track(&c.sig, c.fs, &c.opt, thread_count(), f0.mutable_data(), ap.mutable_data(),
                      t.mutable_data(), pv.mutable_data(), &err);
    }
    if (!ok) throw_core(err);
    return py::make_tuple(f0, ap, t, pv);
}

// For the overhead benchmark (bench/python): the seconds of each of
// `repeats` calls of lk_track alone, on the arguments track takes, into
// outputs made once, so that a Python call can be set against the core's
// work in the same process.
static py::list time_core(py::handle x_obj, py::handle fs_obj, py::dict given, int repeats)
{
    const call c = read_call(x_obj, fs_obj, given);
    const size_t m = (size_t)(c.nf * c.sig.nch);
    std::vector<double> out(3 * m + (size_t)c.nf);
    double* f0 = out.data();
    std::vector<double> seconds;
    lk_error err;
    bool ok = true;
    {
        py::gil_scoped_release unlocked;
        for (int r = 0; r < repeats && ok; r++) {
            const auto t0 = std::chrono::steady_clock::now();
            ok = lk_track(&c.sig, c.fs, &c.opt, thread_count(), f0, f0 + m, f0 + 3 * m, f0 + 2 * m, &err);
            seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
    }
    if (!ok) throw_core(err);
    py::list result;
    for (double v : seconds) result.append(v);
    return result;
}

// text with every option name in it spelled as face spells it ("1.5 /
// Lowest" as "1.5 / lowest"): whole words only.
static std::string respell(const char* text, lk_face face)
{
    std::string s = text;
    for (int32_t j = 0; j < lk_option_count; j++) {
        const std::string from = lk_option_table[j].name;
        char to[32];
        lk_option_name(j, face, to, sizeof to);
        for (size_t k = s.find(from); k != std::string::npos; k = s.find(from, k + 1)) {
            const size_t e = k + from.size();
            if ((k > 0 && isalnum((unsigned char)s[k - 1])) || (e < s.size() && isalnum((unsigned char)s[e])))
                continue;
            s.replace(k, from.size(), to);
        }
    }
    return s;
}

// The option table as tuples (name, type, default or None, default text,
// range, unit, help, empty_is_default, the core's help line), names
// spelled as Python keywords.
static py::list option_table()
{
    py::list rows;
    for (int32_t i = 0; i < lk_option_count; i++) {
        const lk_option_info& o = lk_option_table[i];
        char name[32];
        lk_option_name(i, lk_face_python, name, sizeof name);
        char line[512];
        lk_option_help(i, lk_face_python, line, sizeof line);
        py::object def = std::isnan(o.def) ? py::object(py::none()) : py::object(py::float_(o.def));
        rows.append(py::make_tuple(name, o.type, def, respell(o.def_text, lk_face_python),
                                   respell(o.range, lk_face_python), o.unit, respell(o.help, lk_face_python),
                                   o.empty_is_default, respell(line, lk_face_python)));
    }
    return rows;
}

#ifdef LAGKIT_PY_ENGINE
// ---- Files and corpora, over the engine (engine.h). Names of files pass
// as bytes (os.fsencode), as the engine takes them.

// The format called name, or (name None) the one out's extension names,
// csv where it names none.
static lk_format read_format(py::handle name, const std::string& out, const char* fn)
{
    lk_format f = lk_format_csv;
    if (name.is_none()) {
        if (!lk_format_from_path(out.c_str(), &f)) f = lk_format_csv;
    } else if (!py::isinstance<py::str>(name) || !lk_format_from_name(name.cast<std::string>().c_str(), &f)) {
        throw_error(PyExc_ValueError, "format",
                    "unknown format " + py::repr(name).cast<std::string>() + "; the formats are " + lk_format_names(), fn);
    }
    return f;
}

// The engine's failure: OSError for what concerns files and folders,
// MemoryError for memory, ValueError for the rest (options, a recording
// with no samples or too short for a frame).
[[noreturn]] static void throw_engine(const lk_error& err, const char* fn)
{
    static const char* const os_ids[] = {"in", "out", "read", "write", "outdir", "summary", "list", "root"};
    for (const char* id : os_ids)
        if (std::string(err.id) == id) throw_error(PyExc_OSError, err.id, err.text, fn);
    throw_core(err, PyExc_ValueError, fn);
}

// track_file(path, out, format, exact, unvoiced_nan, options) ->
// (written, rate, channels, samples, frames, seconds); see lagkit.track_file.
static py::tuple track_file(py::bytes path, py::bytes out, py::handle format, bool exact, bool unvoiced_nan,
                            py::dict given)
{
    const std::string in = path, outs = out;
    lk_write_options w;
    w.format = read_format(format, outs, "track_file");
    w.exact = exact;
    w.unvoiced_nan = unvoiced_nan;
    lk_options opt;
    read_options(given, &opt, "track_file");
    lk_file_info info;
    lk_names written = {nullptr, 0};
    lk_error err;
    bool ok;
    {
        py::gil_scoped_release unlocked;
        ok = lk_track_file(in.c_str(), outs.c_str(), &w, &opt, thread_count(), lk_face_python, &info, &written, &err);
    }
    if (!ok) throw_engine(err, "track_file");
    py::list names;
    for (int32_t i = 0; i < written.count; i++) names.append(py::bytes(written.names[i]));
    lk_names_free(&written);
    return py::make_tuple(names, info.rate, info.channels, info.samples, info.frames, info.seconds);
}

// Asked by a running lk_run on the thread that called it, about ten times
// a second, with the GIL released: runs Python's signal handlers (in the
// main thread only, as Python does), so that Ctrl-C's KeyboardInterrupt,
// or any exception a handler raises, stops the run; the exception is
// raised when the run returns.
static int python_stop(void*)
{
    py::gil_scoped_acquire locked;
    return PyErr_CheckSignals() != 0;
}

static std::string optional_bytes(py::handle v) { return v.is_none() ? std::string() : v.cast<std::string>(); }

// track_corpus(inputs, out, jobs, format, exact, unvoiced_nan, root, list,
// summary, progress, options) -> (done, skipped, failed, files, seconds,
// wall, summary), files a list of (status, input, output, reason, seconds).
static py::tuple track_corpus(std::vector<std::string> inputs, py::bytes out, int32_t jobs, py::handle format,
                              bool exact, bool unvoiced_nan, py::handle root, py::handle list, py::handle summary,
                              bool progress, py::dict given)
{
    const std::string outdir = out, root_s = optional_bytes(root), list_s = optional_bytes(list),
                      summary_s = optional_bytes(summary);
    std::vector<const char*> in;
    for (const std::string& s : inputs) in.push_back(s.c_str());
    lk_run_options ro;
    lk_default_run_options(&ro);
    ro.inputs = in.data();
    ro.ninputs = (int64_t)in.size();
    ro.list = list.is_none() ? nullptr : list_s.c_str();
    ro.root = root.is_none() ? nullptr : root_s.c_str();
    ro.outdir = outdir.c_str();
    ro.summary = summary.is_none() ? nullptr : summary_s.c_str();
    ro.jobs = jobs;
    ro.progress = progress ? 1 : 0;
    ro.write.format = read_format(format, std::string(), "track_corpus");
    ro.write.exact = exact;
    ro.write.unvoiced_nan = unvoiced_nan;
    read_options(given, &ro.tracker, "track_corpus");
    ro.face = lk_face_python;
    ro.stop = python_stop;
    lk_run_result res;
    lk_error err;
    bool ok;
    {
        py::gil_scoped_release unlocked;
        ok = lk_run(&ro, &res, &err);
    }
    if (!ok) {
        lk_run_free(&res);
        // A signal handler's exception (KeyboardInterrupt), as Python
        // raises it; an interrupt from elsewhere as KeyboardInterrupt too.
        if (PyErr_Occurred()) throw py::error_already_set();
        if (std::string(err.id) == "interrupted") throw_error(PyExc_KeyboardInterrupt, err.id, err.text, "track_corpus");
        throw_engine(err, "track_corpus");
    }
    static const char* const status[] = {"done", "skipped", "failed"};
    py::list files;
    for (int64_t i = 0; i < res.nfiles; i++) {
        const lk_file_result& f = res.files[i];
        files.append(py::make_tuple(status[f.status], py::bytes(f.input ? f.input : ""),
                                    py::bytes(f.output ? f.output : ""), py::str(f.reason ? f.reason : ""),
                                    f.seconds));
    }
    py::tuple result = py::make_tuple(res.done, res.skipped, res.failed, files, res.seconds, res.wall,
                                      py::bytes(res.summary ? res.summary : ""));
    lk_run_free(&res);
    return result;
}
#endif

PYBIND11_MODULE(_lagkit, m)
{
    m.doc() = "lagkit's tracker core; use the package lagkit.";
    m.def("track", &track, py::arg("x"), py::arg("fs"), py::arg("options"));
    m.def("option_table", &option_table);
    m.def("time_core", &time_core, py::arg("x"), py::arg("fs"), py::arg("options"), py::arg("repeats"));
    m.attr("version") = lk_version();
#ifdef LAGKIT_PY_ENGINE
    m.def("track_file", &track_file);
    m.def("track_corpus", &track_corpus);
    m.def("format_extension", [](const std::string& name) {
        lk_format f;
        return lk_format_from_name(name.c_str(), &f) ? std::string(lk_format_extension(f)) : std::string();
    });
    m.attr("formats") = lk_format_names();
#endif
}
