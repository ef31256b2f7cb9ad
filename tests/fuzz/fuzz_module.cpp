// libFuzzer target for one module, built once per module together with that
// module's source and the frame (LAGKIT_FUZZ_MODULE names it). The input bytes
// decide one call (fuzz_input.h); the call runs through the stand-in host as a
// host runs it, and afterwards:
//   - on an error: the message is the module's (or the host's out-of-memory
//     error), nothing is handed back, and every input is unchanged byte for
//     byte;
//   - on success: every element of every matrix handed back was written (the
//     host fills created matrices with a sentinel), and no input changed but
//     the one the module writes in place;
//   - text was printed exactly when the module prints before its error;
//   - the host released everything the call created and did not hand back.
// A broken rule aborts with a description, which libFuzzer reports as a crash.
// LAGKIT_FUZZ_TRACE=1 in the environment prints each decoded call and its end.
#include "fuzz_input.h"
#include "lkhost.h"
#include "mex.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#ifndef LAGKIT_FUZZ_MODULE
#error "LAGKIT_FUZZ_MODULE names the module this target calls"
#endif

namespace {

using inputs = std::vector<const mxArray*>;

// Work allowed for one call, in element steps; inputs that would take more
// are skipped (legal but slow calls are not hangs).
constexpr double max_steps = 1e7;
// Largest single allocation the host grants; larger ones end the call with
// its out-of-memory error.
constexpr size_t alloc_limit = size_t(256) << 20;

size_t element_count(const mxArray* a) { return lkh_data_bytes(a) / lkh_class_size(lkh_class_of(a)); }

template <class T>
T saturate(double v)
{
    if (std::isnan(v)) return 0;
    if (v <= static_cast<double>(std::numeric_limits<T>::lowest())) return std::numeric_limits<T>::lowest();
    if (v >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(std::nearbyint(v));
}

// Stores values into data of class cls, converted as the host converts.
void store(void* data, lkh_class cls, const std::vector<double>& v)
{
    for (size_t i = 0; i < v.size(); i++) {
        double x = v[i];
        switch (cls) {
        case lkh_double: static_cast<double*>(data)[i] = x; break;
        case lkh_single: static_cast<float*>(data)[i] = static_cast<float>(x); break;
        case lkh_int8: static_cast<int8_t*>(data)[i] = saturate<int8_t>(x); break;
        case lkh_uint8: static_cast<uint8_t*>(data)[i] = saturate<uint8_t>(x); break;
        case lkh_int16: static_cast<int16_t*>(data)[i] = saturate<int16_t>(x); break;
        case lkh_uint16: case lkh_char: static_cast<uint16_t*>(data)[i] = saturate<uint16_t>(x); break;
        case lkh_int32: static_cast<int32_t*>(data)[i] = saturate<int32_t>(x); break;
        case lkh_uint32: static_cast<uint32_t*>(data)[i] = saturate<uint32_t>(x); break;
        case lkh_int64: static_cast<int64_t*>(data)[i] = saturate<int64_t>(x); break;
        case lkh_uint64: static_cast<uint64_t*>(data)[i] = saturate<uint64_t>(x); break;
        case lkh_logical: static_cast<uint8_t*>(data)[i] = x != 0; break;
        }
    }
}

struct call {
    int nlhs = 0;
    std::vector<mxArray*> owned;
    inputs in;
    call() = default;
    call(const call&) = delete;
    ~call()
    {
        for (mxArray* a : owned) lkh_destroy(a);
    }
};

void decode(const uint8_t* data, size_t size, call& c)
{
    using namespace fuzz_input;
    reader r{data, size};
    c.nlhs = r.u8() % 4;
    int nrhs = r.u8() % 7;
    for (int i = 0; i < nrhs; i++) {
        uint8_t flags = r.u8();
        if ((flags & (flag_share | flag_same)) && !c.in.empty()) {
            const mxArray* earlier = c.in[r.u8() % c.in.size()];
            if (flags & flag_same) {
                c.in.push_back(earlier);
            } else {
                c.owned.push_back(lkh_share(earlier));
                c.in.push_back(c.owned.back());
            }
            continue;
        }
        lkh_class cls = (flags & flag_class) ? static_cast<lkh_class>(1 + r.u8() % 11) : lkh_double;
        bool is_complex = flags & flag_complex;
        bool reported = flags & flag_reported;
        bool sparse = (flags & flag_sparse) && !reported;
        if (sparse) cls = lkh_double;
        size_t m = read_dim(r, reported), n = read_dim(r, reported);
        mxArray* a;
        if (reported) {
            if (m < two31 && n < two31) m = two31;
            a = lkh_create_reported(cls, m, n, is_complex);
            read_values(r, 0);
        } else {
            if (m != 0 && n > max_elements / m) n = max_elements / m;
            size_t count = m * n;
            if (sparse) {
                count = n == 0 ? 0 : std::min<size_t>(r.u8(), m);
                a = lkh_create_sparse(m, n, count, is_complex);
            } else {
                a = lkh_create(cls, m, n, is_complex);
            }
            std::vector<double> v = read_values(r, count);
            // Modules copy input values to their outputs: an input must not
            // hold the bit pattern that marks an unwritten output element.
            for (double& x : v)
                if (std::memcmp(&x, &lkh_sentinel_bits, sizeof x) == 0) x = std::numeric_limits<double>::quiet_NaN();
            if (count) {
                store(lkh_real(a), cls, v);
                if (is_complex) store(lkh_imag(a), cls, v);
            }
        }
        if (!a) std::abort();
        c.owned.push_back(a);
        c.in.push_back(a);
    }
}

// First 8 bytes of an input's data as a double (how a module reads a scalar
// parameter); false when there are none.
bool first_value(const mxArray* a, double* v)
{
    if (!lkh_real(a) || lkh_data_bytes(a) < sizeof(double)) return false;
    std::memcpy(v, lkh_real(a), sizeof(double));
    return true;
}

// trunc_to_int as a double: NaN and out-of-range values give -2^31.
double trunc32(double v) { return v > -2147483649.0 && v < 2147483648.0 ? std::trunc(v) : -2147483648.0; }

const double huge_dim = 2147483648.0;

// Element steps a call takes if every check passes (an over-estimate is fine).
double work_elements(const inputs& in)
{
    double s = 0;
    for (const mxArray* a : in) s += static_cast<double>(element_count(a));
    return s;
}

double work_lagsqdist(const inputs& in)
{
    if (in.size() < 4) return 0;
    double mr = mxGetM(in[2]), nr = mxGetN(in[2]);
    if (mr >= huge_dim || nr >= huge_dim) return 0;
    double n = 1, v;
    if (in.size() >= 5) {
        if (!first_value(in[4], &v)) return 0;
        n = trunc32(v);
    }
    // A span longer than either signal fails the length checks.
    double shorter = std::min<double>(mxGetM(in[0]), mxGetM(in[1]));
    if (n * mr > shorter) return 0;
    return mr * nr * std::max(n, 1.0);
}

double work_multibox(const inputs& in)
{
    if (in.size() < 2) return 0;
    double m = mxGetM(in[0]), q = mxGetN(in[0]), v;
    if (!first_value(in[1], &v)) return 0;
    double s = std::trunc(v), p = 1;
    if (!(s >= 1) || s >= huge_dim) return 0;
    if (in.size() >= 3) {
        if (!first_value(in[2], &v)) return 0;
        p = std::trunc(v);
        if (!(p >= 1) || p >= huge_dim) return 0;
    }
    double g = p * (s - 1), l = s + m + g;
    // Scratch or output beyond the host's limit ends the call before any pass.
    double limit = static_cast<double>(alloc_limit / sizeof(double));
    if (l * q > limit || (m + g) * q > limit) return 0;
    return (p + 2) * l * q;
}

double work_spanlow(const inputs& in)
{
    if (in.size() < 2) return 0;
    double n = mxGetN(in[0]);
    if (n >= huge_dim || lkh_class_of(in[1]) != lkh_double || !lkh_real(in[1])) return 0;
    const double* w = static_cast<const double*>(lkh_real(in[1]));
    size_t count = std::min<size_t>(element_count(in[1]), static_cast<size_t>(n));
    double s = n;
    for (size_t i = 0; i < count; i++) s += std::min(std::fabs(trunc32(w[i])), n);
    return s;
}

double work_framediff(const inputs& in)
{
    if (in.size() < 4) return work_elements(in);
    for (const mxArray* a : in)
        if (mxGetM(a) >= huge_dim || mxGetN(a) >= huge_dim) return work_elements(in);
    double w;
    if (!first_value(in[2], &w) || !(w >= 1)) return work_elements(in);
    // A window longer than X fails the length check before any sum.
    if (w > static_cast<double>(mxGetM(in[0])) * static_cast<double>(mxGetN(in[0]))) return work_elements(in);
    const double nf = static_cast<double>(mxGetM(in[1])) * static_cast<double>(mxGetN(in[1]));
    return work_elements(in) + 2 * static_cast<double>(mxGetM(in[3])) * nf * w;
}

// What a module may do, for the checks after each call.
struct module_rules {
    const char* name;
    int in_place;               // the input written in place (0-based), -1 for none
    bool fills_in_place;        // that input is overwritten whole and never read
    const char* printed_before; // the error that printed text precedes; NULL: never prints
    const char* prefixes[2];    // how the module's error messages begin
    double (*work)(const inputs&);
};

const module_rules all_rules[] = {
    {"lagsqdist", 2, true, "data too short", {"LAGSQDIST"}, work_lagsqdist},
    {"meanratio", 0, false, nullptr, {"CUMSUM_INPLACE"}, work_elements},
    {"dippick", -1, false, "bounds are out of bounds", {"DIPPICK"}, work_elements},
    {"dippick2", -1, false, "bounds are out of bounds", {"DIPPICK"}, work_elements},
    {"vertexfit", -1, false, nullptr, {"vertexFit", "number of rows should be 3 or more"}, work_elements},
    {"spanlow", -1, false, nullptr, {"SPANLOW"}, work_spanlow},
    {"fracsample", 1, false, nullptr, {"FRACSAMPLE"}, work_elements},
    {"boxtotal", 0, false, nullptr, {"BOXTOTAL"}, work_elements},
    {"multibox", -1, false, nullptr, {"MULTIBOX"}, work_multibox},
    {"framediff", -1, false, "data too short", {"FRAMEDIFF"}, work_framediff},
};

const module_rules* rules = nullptr;
bool trace = false;

const char* class_name(lkh_class c)
{
    static const char* names[] = {"double", "single", "int8", "uint8", "int16", "uint16",
                                  "int32", "uint32", "int64", "uint64", "logical", "char"};
    return names[c];
}

std::string describe(const call& c)
{
    std::string s = "nlhs " + std::to_string(c.nlhs) + ", nrhs " + std::to_string(c.in.size()) + ":";
    for (size_t i = 0; i < c.in.size(); i++) {
        const mxArray* a = c.in[i];
        char buf[160];
        std::snprintf(buf, sizeof buf, " [%zu: %s %zux%zu%s%s%s", i, class_name(lkh_class_of(a)),
                      mxGetM(a), mxGetN(a), lkh_imag(a) ? " complex" : "",
                      mxIsSparse(a) ? " sparse" : "", lkh_real(a) ? "" : " no data");
        s += buf;
        for (size_t j = 0; j < i; j++)
            if (c.in[j] == a) { s += " same as " + std::to_string(j); break; }
        if (lkh_class_of(a) == lkh_double && lkh_real(a)) {
            const double* d = static_cast<const double*>(lkh_real(a));
            size_t k = std::min<size_t>(element_count(a), 6);
            s += " (";
            for (size_t j = 0; j < k; j++) {
                std::snprintf(buf, sizeof buf, "%s%.17g", j ? " " : "", d[j]);
                s += buf;
            }
            s += element_count(a) > k ? " ...)" : ")";
        }
        s += "]";
    }
    return s;
}

[[noreturn]] void broken(const call& c, const std::string& what, const std::string& error)
{
    std::fprintf(stderr, "\n%s: %s\n  call: %s\n  error: \"%s\"\n  printed: \"%s\"\n", rules->name,
                 what.c_str(), describe(c).c_str(), error.c_str(), lkh_last_printed());
    std::abort();
}

std::vector<unsigned char> bytes_of(const mxArray* a)
{
    std::vector<unsigned char> b;
    size_t n = lkh_data_bytes(a);
    for (const void* p : {lkh_real(a), lkh_imag(a)})
        if (p) b.insert(b.end(), static_cast<const unsigned char*>(p), static_cast<const unsigned char*>(p) + n);
    return b;
}

bool holds_sentinel(const double* d, size_t count)
{
    for (size_t i = 0; i < count; i++)
        if (std::memcmp(d + i, &lkh_sentinel_bits, sizeof(double)) == 0) return true;
    return false;
}

bool starts_with(const std::string& s, const char* prefix)
{
    return prefix && s.compare(0, std::strlen(prefix), prefix) == 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    for (const module_rules& r : all_rules)
        if (std::strcmp(r.name, LAGKIT_FUZZ_MODULE) == 0) rules = &r;
    if (!rules) {
        std::fprintf(stderr, "no fuzz rules for module %s\n", LAGKIT_FUZZ_MODULE);
        std::abort();
    }
    lkh_set_alloc_limit(alloc_limit);
    lkh_set_output_sentinel(1);
    const char* t = std::getenv("LAGKIT_FUZZ_TRACE");
    trace = t && *t && *t != '0';
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    call c;
    decode(data, size, c);
    if (rules->work(c.in) > max_steps) return -1;
    const int nrhs = static_cast<int>(c.in.size());

    // The input written in place; its data may be shared by other inputs.
    const mxArray* target = rules->in_place >= 0 && rules->in_place < nrhs ? c.in[rules->in_place] : nullptr;
    const void* target_data = target ? lkh_real(target) : nullptr;

    // A result matrix that is overwritten whole and never read starts out as
    // sentinels, so an element the module skips shows.
    bool filled = false;
    if (rules->fills_in_place && target_data && lkh_class_of(target) == lkh_double && !lkh_imag(target) &&
        !mxIsSparse(target)) {
        filled = true;
        for (int i = 0; i < nrhs; i++)
            if (i != rules->in_place && lkh_real(c.in[i]) == target_data) filled = false;
        if (filled) {
            double* d = static_cast<double*>(lkh_real(target));
            for (size_t i = 0; i < element_count(target); i++)
                std::memcpy(d + i, &lkh_sentinel_bits, sizeof(double));
        }
    }

    std::vector<std::vector<unsigned char>> before;
    for (const mxArray* a : c.in) before.push_back(bytes_of(a));

    // Exactly the slots and input handles a host provides, so that a module
    // reaching past either is seen.
    std::vector<mxArray*> slots(c.nlhs > 0 ? c.nlhs : 1);
    std::unique_ptr<const mxArray*[]> prhs(new const mxArray*[c.in.size()]);
    std::copy(c.in.begin(), c.in.end(), prhs.get());

    lkh_call_report rep{};
    const bool failed = lkh_invoke(mexFunction, c.nlhs, slots.data(), nrhs, prhs.get(), &rep) != 0;
    const std::string error = lkh_last_error();
    const std::string printed = lkh_last_printed();
    if (trace)
        std::fprintf(stderr, "%s %s -> %s%s%s\n", rules->name, describe(c).c_str(),
                     failed ? "error: " : "ok", error.c_str(), printed.empty() ? "" : " (printed)");

    if (rep.matrices_released + rep.matrices_returned != rep.matrices_created ||
        rep.blocks_released != rep.blocks_allocated)
        broken(c, "the host did not release what the call left", error);
    if (rep.foreign_slots != 0) broken(c, "an output slot holds a matrix the call did not create", error);

    const bool print_expected = failed && rules->printed_before && error.find(rules->printed_before) != std::string::npos;
    if (!printed.empty() && !print_expected) broken(c, "text printed where the module prints nothing", error);
    if (printed.empty() && print_expected) broken(c, "nothing printed before this error", error);

    if (failed) {
        if (!starts_with(error, rules->prefixes[0]) && !starts_with(error, rules->prefixes[1]) &&
            !starts_with(error, "Out of memory"))
            broken(c, "an error message that is not the module's", error);
        for (int i = 0; i < nrhs; i++)
            if (bytes_of(c.in[i]) != before[i])
                broken(c, "a failed call changed input " + std::to_string(i), error);
    } else {
        for (size_t i = 0; i < slots.size(); i++) {
            if (!slots[i]) continue;
            if (holds_sentinel(static_cast<const double*>(lkh_real(slots[i])), element_count(slots[i])))
                broken(c, "output " + std::to_string(i) + " has an element that was never written", error);
        }
        for (int i = 0; i < nrhs; i++) {
            bool writable = target_data && lkh_real(c.in[i]) == target_data;
            if (!writable && bytes_of(c.in[i]) != before[i])
                broken(c, "the call changed input " + std::to_string(i), error);
        }
        if (filled && holds_sentinel(static_cast<const double*>(target_data), element_count(target)))
            broken(c, "an element of the in-place result was never written", error);
    }
    for (mxArray* s : slots) lkh_destroy(s);
    return 0;
}
