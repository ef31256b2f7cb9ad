// Test harness on the stand-in host: arrays owned by the test, loading a
// module file by name, and calling it as a host does.
#ifndef LAGKIT_HOST_HARNESS_H
#define LAGKIT_HOST_HARNESS_H

#include "lkhost.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace harness {

// An array the test owns; released when the handle goes.
class Array {
public:
    Array() = default;
    explicit Array(mxArray* a) : a_(a) {}
    Array(Array&& o) noexcept : a_(o.a_) { o.a_ = nullptr; }
    Array& operator=(Array&& o) noexcept;
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;
    ~Array() { lkh_destroy(a_); }

    mxArray* get() const { return a_; }
    operator const mxArray*() const { return a_; }
    explicit operator bool() const { return a_ != nullptr; }
    double* pr() const { return static_cast<double*>(lkh_real(a_)); }
    size_t m() const { return mxGetM(a_); }
    size_t n() const { return mxGetN(a_); }
    std::vector<double> values() const;      // the real part as doubles (double class only)
    std::vector<unsigned char> bytes() const; // real and imaginary data, byte for byte

private:
    mxArray* a_ = nullptr;
};

// m-by-n double matrix from column-major values (zeros when v is short).
Array dbl(size_t m, size_t n, std::vector<double> v = {});
Array col(std::vector<double> v);
Array row(std::vector<double> v);
Array scalar(double v);
// A double array of these dimensions (column count: the product of all but
// the first), from column-major values.
Array nd(std::vector<size_t> dims, std::vector<double> v = {});
Array of_class(lkh_class cls, size_t m, size_t n, bool is_complex = false);
Array complex_dbl(size_t m, size_t n, std::vector<double> re = {});
Array sparse(size_t m, size_t n, size_t nnz = 0);
Array reported(size_t m, size_t n, lkh_class cls = lkh_double); // sizes only, no data
Array shared(const Array& a);
// m-by-n on a's data from element `offset` on (see lkh_view).
Array view(const Array& a, size_t offset, size_t m, size_t n);

struct Module {
    std::string path;
    void* handle = nullptr;
    lkh_entry entry = nullptr;
    const char* (*version)() = nullptr;
};

// Loads a module file by file name, as a host does; throws on failure.
Module load_file(const std::string& path);
// The built module of that name for the stand-in host (loaded once).
const Module& module(const std::string& name);
// Where the built module files for the stand-in host are.
std::string module_dir();
std::string module_file(const std::string& name);

struct Result {
    bool failed = false;
    std::string error;
    std::string error_id; // the identifier of an error raised with one
    std::string printed;
    std::vector<Array> out; // one per slot; empty where the slot holds nothing
    lkh_call_report report{};
    const mxArray* slot(size_t i) const { return i < out.size() ? out[i].get() : nullptr; }
};

Result call(const Module& m, int nlhs, std::vector<const mxArray*> in);
Result call(const std::string& name, int nlhs, std::vector<const mxArray*> in);

// Every double bit for bit equal, NaN matching any NaN, -0 and +0 told apart.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b);

} // namespace harness

#endif
