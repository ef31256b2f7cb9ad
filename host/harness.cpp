#include "harness.h"

#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#ifndef LAGKIT_MODULE_DIR
#define LAGKIT_MODULE_DIR "."
#endif
#ifndef LAGKIT_MEX_SUFFIX
#define LAGKIT_MEX_SUFFIX ".mexa64"
#endif

namespace harness {

// Releases the array held so far before taking over the other's; without the self test, moving a
// handle onto itself would destroy the array it is meant to keep.
Array& Array::operator=(Array&& o) noexcept
{
    if (this != &o) {
        lkh_destroy(a_);
        a_ = o.a_;
        o.a_ = nullptr;
    }
    return *this;
}

// The handle must hold an array. One without data, such as an empty or a reported one, gives an
// empty vector; a view gives its own part only.
std::vector<double> Array::values() const
{
    const double* p = pr();
    size_t count = lkh_data_bytes(a_) / sizeof(double);
    return p ? std::vector<double>(p, p + count) : std::vector<double>{};
}

std::vector<unsigned char> Array::bytes() const
{
    std::vector<unsigned char> b;
    size_t nbytes = lkh_data_bytes(a_);
    // The imaginary part has the same byte count as the real one and follows it; a part that is
    // absent adds nothing.
    auto add = [&](const void* p) {
        if (p) b.insert(b.end(), static_cast<const unsigned char*>(p),
                        static_cast<const unsigned char*>(p) + nbytes);
    };
    add(lkh_real(a_));
    add(lkh_imag(a_));
    return b;
}

static Array checked(mxArray* a)
{
    if (!a) throw std::runtime_error("harness: cannot make array");
    return Array(a);
}

Array dbl(size_t m, size_t n, std::vector<double> v)
{
    Array a = checked(lkh_create(lkh_double, m, n, 0));
    // The product cannot wrap here, because lkh_create has already refused sizes whose byte count
    // does not fit. Surplus values are dropped, and missing ones stay at the zeros the array was
    // made with.
    size_t count = m * n < v.size() ? m * n : v.size();
    if (count) std::memcpy(a.pr(), v.data(), count * sizeof(double));
    return a;
}

// The length is read in a statement of its own, since within one argument list the move could
// empty v before its size is taken.
Array col(std::vector<double> v) { size_t k = v.size(); return dbl(k, 1, std::move(v)); }
Array row(std::vector<double> v) { size_t k = v.size(); return dbl(1, k, std::move(v)); }
Array scalar(double v) { return dbl(1, 1, {v}); }

Array nd(std::vector<size_t> dims, std::vector<double> v)
{
    Array a = checked(lkh_create_nd(lkh_double, dims.size(), dims.data(), 0));
    // Counted from the data actually held, which spares a second product over dims.
    size_t count = lkh_data_bytes(a.get()) / sizeof(double);
    if (count > v.size()) count = v.size();
    if (count) std::memcpy(a.pr(), v.data(), count * sizeof(double));
    return a;
}

Array of_class(lkh_class cls, size_t m, size_t n, bool is_complex)
{
    return checked(lkh_create(cls, m, n, is_complex));
}

Array complex_dbl(size_t m, size_t n, std::vector<double> re)
{
    Array a = checked(lkh_create(lkh_double, m, n, 1));
    size_t count = m * n < re.size() ? m * n : re.size();
    if (count) std::memcpy(a.pr(), re.data(), count * sizeof(double));
    return a;
}

Array sparse(size_t m, size_t n, size_t nnz) { return checked(lkh_create_sparse(m, n, nnz, 0)); }
Array reported(size_t m, size_t n, lkh_class cls) { return checked(lkh_create_reported(cls, m, n, 0)); }
Array shared(const Array& a) { return checked(lkh_share(a.get())); }
Array view(const Array& a, size_t offset, size_t m, size_t n) { return checked(lkh_view(a.get(), offset, m, n)); }

Module load_file(const std::string& path)
{
    Module m;
    m.path = path;
#ifdef _WIN32
    HMODULE h = LoadLibraryA(path.c_str());
    if (!h) throw std::runtime_error("harness: cannot load " + path);
    m.handle = h;
    // Through a plain function pointer: FARPROC's own type is unrelated.
    using plain = void (*)();
    m.entry = reinterpret_cast<lkh_entry>(reinterpret_cast<plain>(GetProcAddress(h, "mexFunction")));
    m.version = reinterpret_cast<const char* (*)()>(reinterpret_cast<plain>(GetProcAddress(h, "mexVersion")));
#else
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a call; RTLD_LOCAL
    // keeps one module's mexFunction from being used to resolve another's symbols.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) throw std::runtime_error(std::string("harness: ") + dlerror());
    m.handle = h;
    m.entry = reinterpret_cast<lkh_entry>(dlsym(h, "mexFunction"));
    m.version = reinterpret_cast<const char* (*)()>(dlsym(h, "mexVersion"));
#endif
    // Only mexFunction is required; version stays null for a module that exports no mexVersion, so
    // test it before use.
    if (!m.entry) throw std::runtime_error("harness: no mexFunction in " + path);
    return m;
}

std::string module_dir()
{
    const char* env = std::getenv("LAGKIT_MODULE_DIR");
    return env && *env ? env : LAGKIT_MODULE_DIR;
}

std::string module_file(const std::string& name)
{
    return module_dir() + "/" + name + LAGKIT_MEX_SUFFIX;
}

const Module& module(const std::string& name)
{
    static std::map<std::string, Module> loaded;
    auto it = loaded.find(name);
    // A load that throws inserts nothing, so a later request tries again. References into a
    // std::map survive later insertions, which lets callers keep the returned Module.
    if (it == loaded.end()) it = loaded.emplace(name, load_file(module_file(name))).first;
    return it->second;
}

Result call(const Module& m, int nlhs, std::vector<const mxArray*> in)
{
    Result r;
    // One slot exists even when nlhs is 0, because lkh_invoke clears and inspects at least one.
    std::vector<mxArray*> slots(nlhs > 0 ? static_cast<size_t>(nlhs) : 1u, nullptr);
    r.failed = lkh_invoke(m.entry, nlhs, slots.data(), static_cast<int>(in.size()),
                          in.data(), &r.report) != 0;
    r.error = lkh_last_error();
    r.error_id = lkh_last_error_id();
    r.printed = lkh_last_printed();
    for (mxArray* s : slots) r.out.emplace_back(s);
    return r;
}

Result call(const std::string& name, int nlhs, std::vector<const mxArray*> in)
{
    return call(module(name), nlhs, std::move(in));
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        if (std::isnan(a[i]) && std::isnan(b[i])) continue;
        if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) return false;
    }
    return true;
}

} // namespace harness
