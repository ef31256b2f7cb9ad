// lagkit._lagkit: the Python face of the tracker. It converts a numpy array
// and keyword values into the core's lk_signal and lk_options, calls the
// core with the GIL released, and turns the core's lk_error into a Python
// exception. The package lagkit (lagkit/__init__.py) builds the function
// users call, its signature and its help from this module's option table.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "lagkit.h"
#include "sys.h"

namespace py = pybind11;

// Every message starts with the function the user called.
static const char prefix[] = "lagkit.track: ";

// Raises exc_type (ValueError, TypeError, MemoryError) with text and the
// identifier "lagkit:track:<id>" as its attribute `identifier`.
[[noreturn]] static void throw_error(PyObject* exc_type, const char* id, const std::string& text)
{
    py::object exc = py::reinterpret_borrow<py::object>(exc_type)(prefix + text);
    exc.attr("identifier") = std::string("lagkit:track:") + id;
    PyErr_SetObject(exc_type, exc.ptr());
    throw py::error_already_set();
}

[[noreturn]] static void throw_core(const lk_error& err)
{
    throw_error(std::string(err.id) == "memory" ? PyExc_MemoryError : PyExc_ValueError, err.id, err.text);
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
            throw_error(PyExc_TypeError, "signal",
                  "x should be a real numeric array, got " + type_name(obj));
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

// The option values as the package passes them: one entry per table row,
// Ellipsis where the caller gave none, None for "the default", else a number.
static void read_options(py::sequence values, double fs, int64_t n, lk_options* opt)
{
    lk_error err;
    lk_default_options(opt);
    if ((int32_t)py::len(values) != lk_option_count)
        throw py::value_error("lagkit._lagkit.track: one value per option expected");
    for (int32_t i = 0; i < lk_option_count; i++) {
        py::object v = values[i];
        if (v.is(py::ellipsis())) continue;
        char name[32];
        lk_option_name(i, lk_face_python, name, sizeof name);
        double value = NAN;
        const bool empty = v.is_none();
        if (!empty && !real_number(v, &value))
            throw_error(PyExc_TypeError, "options", std::string(name) + " should be a real number, got " + type_name(v));
        if (!lk_set_option(opt, i, value, empty, lk_face_python, &err)) throw_core(err);
    }
    if (!lk_check(n, fs, opt, lk_face_python, &err)) throw_core(err);
}

// track(x, fs, values) -> (f0, ap, t, pv); see lagkit.track.
static py::tuple track(py::handle x_obj, py::handle fs_obj, py::sequence values)
{
    py::array x = signal_array(x_obj);

    // A vector is one channel; a matrix holds one channel per column, and a
    // single row is one channel too. A matrix with more columns than rows
    // is refused rather than guessed at: it is most likely channels in rows.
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
        } else if (rows < cols) {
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
              "x should be a vector or a matrix with one channel per column, got " + std::to_string(x.ndim()) +
                  " dimensions");
    }

    double fs;
    if (!real_number(fs_obj, &fs))
        throw_error(PyExc_TypeError, "fs", "fs should be a real number (the sampling rate in Hz), got " + type_name(fs_obj));

    lk_options opt;
    read_options(values, fs, sig.n, &opt);

    const int64_t nf = lk_frame_count(sig.n, fs, &opt);
    const py::ssize_t nfs = (py::ssize_t)nf, nchs = (py::ssize_t)sig.nch;
    const bool matrix = x.ndim() == 2;
    using fmat = py::array_t<double, py::array::f_style>;
    fmat f0 = matrix ? fmat({nfs, nchs}) : fmat({nfs});
    fmat ap = matrix ? fmat({nfs, nchs}) : fmat({nfs});
    fmat pv = matrix ? fmat({nfs, nchs}) : fmat({nfs});
    py::array_t<double> t({nfs});

    lk_error err;
    bool ok;
    {
        // The arrays stay referenced here while other Python threads run.
        py::gil_scoped_release unlocked;
        ok = lk_track(&sig, fs, &opt, thread_count(), f0.mutable_data(), ap.mutable_data(), t.mutable_data(),
                      pv.mutable_data(), &err);
    }
    if (!ok) throw_core(err);
    return py::make_tuple(f0, ap, t, pv);
}

// The option table as tuples (name, type, default or None, default text,
// range, unit, help, empty_is_default), names spelled as Python keywords.
static py::list option_table()
{
    py::list rows;
    for (int32_t i = 0; i < lk_option_count; i++) {
        const lk_option_info& o = lk_option_table[i];
        char name[32];
        lk_option_name(i, lk_face_python, name, sizeof name);
        py::object def = std::isnan(o.def) ? py::object(py::none()) : py::object(py::float_(o.def));
        rows.append(py::make_tuple(name, o.type, def, o.def_text, o.range, o.unit, o.help, o.empty_is_default));
    }
    return rows;
}

PYBIND11_MODULE(_lagkit, m)
{
    m.doc() = "lagkit's tracker core; use the package lagkit.";
    m.def("track", &track, py::arg("x"), py::arg("fs"), py::arg("values"));
    m.def("option_table", &option_table);
    m.attr("version") = lk_version();
}
