// libFuzzer target for one module, built once per module together with that
// module's source and the frame (LAGKIT_FUZZ_MODULE names it). The input bytes
// decide one call (fuzz_input.h): its arguments may be views that share
// storage in part, arrays of more than two dimensions, and now and then
// arrays large enough for a kernel's large-size path. The call runs through
// the stand-in host as a host runs it; storage that no argument covers is
// poisoned for AddressSanitizer, so a read outside the arrays is seen even
// where the memory belongs to the same block. Afterwards:
//   - the outcome is the one the module's checks give, in their order: the
//     exact message of the first check that fails (and exactly the text the
//     module prints before it), or success;
//   - on an error: nothing is handed back and all storage is unchanged byte
//     for byte;
//   - on success: the plain reference loop (tests/reference/), run on a copy
//     of every storage block with the same offsets, gives the same storage
//     and the same outputs, bit for bit (NaN matches any NaN, -0 is not +0);
//     every element of every created matrix was written (the host fills them
//     with a sentinel), and so was every element of a result the module
//     overwrites whole;
//   - the host released everything the call created and did not hand back.
// A broken rule aborts with a description, which libFuzzer reports as a crash.
// LAGKIT_FUZZ_TRACE=1 in the environment prints each decoded call and its end.
//
// Adding a module: write model_<name> (its checks, in order, with their
// messages and what is printed before them), reference_<name> (the call on
// the copied storage through its plain loop in tests/reference/, expected
// outputs included) and, where a call's work is not about the sum of its
// input sizes, work_<name>; then add a row to all_rules (with the input it
// writes in place, if any, and whether it has a path of its own for large
// sizes). The CMake list of modules builds fuzz_<name> and the replay test
// fuzz.replay.<name>; seeds go in make_seeds.cpp, the inputs of findings in
// tests/fuzz/findings/<name>/.
#include "fuzz_input.h"
#include "lkhost.h"
#include "mex.h"

#include "reference/boxtotal.h"
#include "reference/dippick.h"
#include "reference/fracsample.h"
#include "reference/framediff.h"
#include "reference/framepath.h"
#include "reference/lagsqdist.h"
#include "reference/meanratio.h"
#include "reference/multibox.h"
#include "reference/spanlow.h"
#include "reference/vertexfit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define LAGKIT_FUZZ_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LAGKIT_FUZZ_POISON 1
#endif
#endif
#ifdef LAGKIT_FUZZ_POISON
#include <sanitizer/asan_interface.h>
#endif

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
// One call in this many may hold large arrays, for the modules that have a
// path of their own for large sizes (LAGKIT_FUZZ_LARGE_EVERY in the
// environment changes it; the replay tests allow them in every call).
unsigned large_every = 128;

size_t element_count(const mxArray* a) { return lkh_data_bytes(a) / lkh_class_size(lkh_class_of(a)); }

template <class T>
T saturate(double v)
{
    if (std::isnan(v)) return 0;
    if (v <= static_cast<double>(std::numeric_limits<T>::lowest())) return std::numeric_limits<T>::lowest();
    if (v >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(std::nearbyint(v));
}

template <class T>
FUZZ_NO_COVERAGE void store_as(void* data, const std::vector<double>& v, T (*convert)(double))
{
    T* d = static_cast<T*>(data);
    for (size_t i = 0; i < v.size(); i++) d[i] = convert(v[i]);
}

float to_single(double x) { return static_cast<float>(x); }
uint8_t to_logical(double x) { return x != 0; }

// Stores values into data of class cls, converted as the host converts.
FUZZ_NO_COVERAGE void store(void* data, lkh_class cls, const std::vector<double>& v)
{
    switch (cls) {
    case lkh_double: std::memcpy(data, v.data(), v.size() * sizeof(double)); break;
    case lkh_single: store_as(data, v, to_single); break;
    case lkh_int8: store_as(data, v, saturate<int8_t>); break;
    case lkh_uint8: store_as(data, v, saturate<uint8_t>); break;
    case lkh_int16: store_as(data, v, saturate<int16_t>); break;
    case lkh_uint16: case lkh_char: store_as(data, v, saturate<uint16_t>); break;
    case lkh_int32: store_as(data, v, saturate<int32_t>); break;
    case lkh_uint32: store_as(data, v, saturate<uint32_t>); break;
    case lkh_int64: store_as(data, v, saturate<int64_t>); break;
    case lkh_uint64: store_as(data, v, saturate<uint64_t>); break;
    case lkh_logical: store_as(data, v, to_logical); break;
    }
}

// A storage block: the data of an array made by the decoder, which views
// and shared handles reach into. `hidden` blocks are no argument themselves.
struct block {
    mxArray* owner;
    bool hidden;
};

// One argument: its handle, and where its data lies (element offset and
// count in its block; block -1 when it has no data).
struct arg {
    const mxArray* a;
    int block;
    size_t offset, count;
    std::vector<size_t> dims; // as built (more than two for an N-d array)
};

struct call {
    int nlhs = 0;
    std::vector<mxArray*> owned;
    std::vector<block> blocks;
    std::vector<arg> args;
    inputs in;
    call() = default;
    call(const call&) = delete;
    ~call()
    {
        for (mxArray* a : owned) lkh_destroy(a);
    }
};

FUZZ_NO_COVERAGE std::vector<double> clean_values(fuzz_input::reader& r, size_t count)
{
    std::vector<double> v = fuzz_input::read_values(r, count);
    // Modules copy input values to their outputs: an input must not hold
    // the bit pattern that marks an unwritten output element.
    for (double& x : v)
        if (std::memcmp(&x, &lkh_sentinel_bits, sizeof x) == 0) x = std::numeric_limits<double>::quiet_NaN();
    return v;
}

// Shrinks m-by-n until it holds at most cap elements.
void fit(size_t& m, size_t& n, size_t cap)
{
    if (m > cap) m = cap;
    if (m != 0 && n > cap / m) n = cap / m;
}

void add_view(call& c, fuzz_input::reader& r)
{
    using namespace fuzz_input;
    uint8_t base = r.u8();
    uint8_t place = r.u8();
    size_t offset = r.u16();
    size_t m = read_dim(r, false), n = read_dim(r, false);
    int b;
    if ((base & view_new_storage) || c.args.empty()) {
        fit(m, n, max_elements);
        // At least one element, so that the storage exists.
        size_t total = std::max<size_t>(m * n + (base & 0x7f), 1);
        mxArray* s = lkh_create(lkh_double, total, 1, 0);
        if (!s) std::abort();
        c.owned.push_back(s);
        std::vector<double> v = clean_values(r, total);
        if (total) store(lkh_real(s), lkh_double, v);
        c.blocks.push_back({s, true});
        b = static_cast<int>(c.blocks.size() - 1);
    } else {
        const arg& e = c.args[base % c.args.size()];
        const mxArray* owner = e.block >= 0 ? c.blocks[e.block].owner : nullptr;
        if (!owner || mxIsComplex(owner) || mxIsSparse(owner)) {
            // No storage a view can lie in: a second handle instead.
            mxArray* s = lkh_share(e.a);
            if (!s) std::abort();
            c.owned.push_back(s);
            c.args.push_back({s, e.block, e.offset, e.count, {mxGetM(s), mxGetN(s)}});
            c.in.push_back(s);
            return;
        }
        b = e.block;
    }
    const mxArray* owner = c.blocks[b].owner;
    const size_t total = element_count(owner);
    fit(m, n, total);
    const size_t room = total - m * n;
    const size_t at = (place & place_at_end) ? room : offset % (room + 1);
    mxArray* v = lkh_view(owner, at, m, n);
    if (!v) std::abort();
    c.owned.push_back(v);
    c.args.push_back({v, m * n != 0 ? b : -1, at, m * n, {m, n}});
    c.in.push_back(v);
}

void decode(const uint8_t* data, size_t size, call& c, bool large_allowed)
{
    using namespace fuzz_input;
    reader r{data, size};
    c.nlhs = r.u8() % 4;
    int nrhs = r.u8() % 7;
    size_t large_left = large_total;
    for (int i = 0; i < nrhs; i++) {
        uint8_t flags = r.u8();
        if ((flags & (flag_share | flag_same)) && !c.args.empty()) {
            const arg e = c.args[r.u8() % c.args.size()];
            if (flags & flag_same) {
                c.args.push_back(e);
                c.in.push_back(e.a);
            } else {
                mxArray* s = lkh_share(e.a);
                if (!s) std::abort();
                c.owned.push_back(s);
                c.args.push_back({s, e.block, e.offset, e.count, e.dims});
                c.in.push_back(s);
            }
            continue;
        }
        if (flags & flag_view) {
            add_view(c, r);
            continue;
        }
        lkh_class cls = (flags & flag_class) ? static_cast<lkh_class>(1 + r.u8() % 11) : lkh_double;
        bool is_complex = flags & flag_complex;
        bool reported = flags & flag_reported;
        bool sparse = (flags & flag_sparse) && !reported;
        if (sparse) cls = lkh_double;
        size_t m = read_dim(r, reported, large_allowed), n = read_dim(r, reported, large_allowed);
        std::vector<size_t> dims = {m, n};
        if ((flags & flag_nd) && !reported && !sparse) {
            int extra = 1 + r.u8() % 3;
            for (int k = 0; k < extra; k++) dims.push_back(read_dim(r, false));
        }
        mxArray* a;
        size_t count = 0;
        if (reported) {
            if (m < two31 && n < two31) m = two31;
            dims = {m, n};
            a = lkh_create_reported(cls, m, n, is_complex);
            read_values(r, 0);
        } else {
            size_t cap = max_elements;
            if (large_allowed)
                cap = std::max(max_elements, std::min(large_elements, large_left));
            // The trailing dimensions shrink first, then the columns.
            size_t product = 1;
            for (size_t k = 0; k < dims.size(); k++) {
                size_t room = product == 0 ? dims[k] : cap / product;
                if (dims[k] > room) dims[k] = room;
                product *= dims[k];
            }
            if (sparse) {
                m = dims[0];
                n = dims[1];
                count = n == 0 ? 0 : std::min<size_t>(r.u8(), m);
                a = lkh_create_sparse(m, n, count, is_complex);
            } else {
                a = lkh_create_nd(cls, dims.size(), dims.data(), is_complex);
                count = a ? element_count(a) : 0;
            }
            std::vector<double> v = clean_values(r, count);
            if (count) {
                store(lkh_real(a), cls, v);
                if (is_complex) store(lkh_imag(a), cls, v);
            }
        }
        if (!a) std::abort();
        c.owned.push_back(a);
        large_left -= std::min(large_left, count);
        int b = -1;
        if (lkh_real(a)) {
            c.blocks.push_back({a, false});
            b = static_cast<int>(c.blocks.size() - 1);
        }
        c.args.push_back({a, b, 0, count, dims});
        c.in.push_back(a);
    }
}

// ---------------------------------------------------------------------------
// What a call looks like to a model of a module's checks: the arguments as
// the module sees them, their data in the copied storage.

struct seen {
    bool real_double; // passes is_real_double
    size_t m, n;      // as the host reports them
    double* d;        // data in the copy (double arrays with data), else NULL
    size_t count;     // elements of data
    int block;
    size_t offset;
    bool too_large() const { return m > size_t(INT32_MAX) || n > size_t(INT32_MAX); }
    bool empty() const { return m == 0 || n == 0; }
};

struct view_of_call {
    int nlhs;
    std::vector<seen> a;
    size_t nrhs() const { return a.size(); }
};

// True when the data of the two arguments share an element.
bool overlap(const seen& x, size_t x_count, const seen& y, size_t y_count)
{
    if (x.block < 0 || x.block != y.block || x_count == 0 || y_count == 0) return false;
    return x.offset < y.offset + y_count && y.offset < x.offset + x_count;
}

// The outcome the module's checks give: an error (its exact message, what is
// printed before it) or success.
struct outcome {
    std::string error;
    std::string printed;
};
outcome ok() { return {}; }
outcome fail(std::string msg, std::string printed = "") { return {std::move(msg), std::move(printed)}; }

std::string out_of_memory(size_t bytes) { return "Out of memory: cannot allocate " + std::to_string(bytes) + " bytes"; }

// trunc_to_int as the frame does it.
int32_t trunc32(double v) { return v > -2147483649.0 && v < 2147483648.0 ? static_cast<int32_t>(std::trunc(v)) : INT32_MIN; }

// A created output as the reference gives it.
struct expected_output {
    size_t slot, m, n;
    std::vector<double> v;
};

// ---- lagsqdist

outcome model_lagsqdist(const view_of_call& c)
{
    if (c.nrhs() != 4 && c.nrhs() != 5) return fail("LAGSQDIST takes 4 or 5 input arguments");
    if (c.nlhs >= 1) return fail("LAGSQDIST returns no output: R is changed in place");
    const seen &x = c.a[0], &y = c.a[1], &r = c.a[2], &lags = c.a[3];
    if (!x.real_double) return fail("LAGSQDIST: X should be doubles");
    if (!y.real_double) return fail("LAGSQDIST: Y should be doubles");
    if (!r.real_double) return fail("LAGSQDIST: R should be doubles");
    int64_t n = 1;
    if (c.nrhs() == 5) {
        if (!c.a[4].real_double) return fail("LAGSQDIST: N should double");
        if (c.a[4].empty() || !c.a[4].d) return fail("LAGSQDIST: N should not be empty");
        n = trunc32(c.a[4].d[0]);
    }
    if (!lags.real_double) return fail("LAGSQDIST: LAGS should be doubles");
    if (x.too_large() || y.too_large() || r.too_large() || lags.too_large()) return fail("LAGSQDIST: matrix too large");
    const int64_t mx = x.m, my = y.m, mr = r.m, nr = r.n, ml = lags.m, nl = lags.n;
    if (x.n > 1 || y.n > 1) return fail("LAGSQDIST: X and Y should be column vectors");
    if (nr != nl) return fail("LAGSQDIST: result and lag matrices should have same number of columns");
    if (ml != 2) return fail("LAGSQDIST: lags should be a two row matrix");
    if (x.n == 0 || mx == 0 || y.n == 0 || my == 0 || nr == 0 || mr == 0) return fail("LAGSQDIST: one of the input matrices is empty");
    int64_t xmax = trunc32(lags.d[0]), ymax = trunc32(lags.d[1]);
    for (int64_t i = 0; i < nl; i++) {
        const int64_t xl = trunc32(lags.d[2 * i]), yl = trunc32(lags.d[2 * i + 1]);
        if (xl < 0 || yl < 0) return fail("LAGSQDIST: LAGS should be non-negative");
        xmax = std::max(xmax, xl);
        ymax = std::max(ymax, yl);
    }
    const int64_t span = n * mr;
    auto line = [&](const char* what, int64_t max, int64_t m) {
        return "mr*N: " + std::to_string(span) + ", " + what + "max: " + std::to_string(max) + ", m" + what + ": " +
               std::to_string(m) + "\n";
    };
    if (ymax + span > my) return fail("LAGSQDIST: Y data too short", line("y", ymax, my));
    if (xmax + span > mx) return fail("LAGSQDIST: X data too short", line("x", xmax, mx));
    const size_t rn = static_cast<size_t>(mr * nr);
    if (overlap(r, rn, x, mx) || overlap(r, rn, y, my)) return fail("LAGSQDIST: R should not share storage with X or Y");
    if (overlap(r, rn, lags, 2 * nl)) return fail("LAGSQDIST: R should not share storage with LAGS");
    return ok();
}

void reference_lagsqdist(const view_of_call& c, std::vector<expected_output>&)
{
    const int32_t n = c.nrhs() == 5 ? trunc32(c.a[4].d[0]) : 1;
    reference::lagsqdist(c.a[0].d, c.a[1].d, c.a[2].d, c.a[3].d, n, static_cast<int32_t>(c.a[2].m),
                         static_cast<int32_t>(c.a[2].n));
}

// ---- meanratio

outcome model_meanratio(const view_of_call& c)
{
    if (c.nrhs() != 1) return fail("CUMSUM_INPLACE takes 1 input argument");
    if (c.nlhs >= 1) return fail("CUMSUM_INPLACE returns no output: X is changed in place");
    if (!c.a[0].real_double) return fail("CUMSUM_INPLACE: X should be doubles");
    if (c.a[0].too_large()) return fail("CUMSUM_INPLACE: matrix too large");
    if (c.a[0].empty()) return fail("CUMSUM_INPLACE: input matrix is empty");
    return ok();
}

void reference_meanratio(const view_of_call& c, std::vector<expected_output>&)
{
    reference::meanratio(c.a[0].d, static_cast<int32_t>(c.a[0].m), static_cast<int32_t>(c.a[0].n));
}

// ---- dippick, dippick2

// Exactly k elements by the full-width counts.
bool holds(const seen& a, size_t k) { return a.m != 0 && k % a.m == 0 && a.n == k / a.m; }

outcome model_dippick(const view_of_call& c)
{
    if (c.nrhs() != 3) return fail("DIPPICK requires 3 input arguments");
    const seen &d = c.a[0], &b = c.a[1], &t = c.a[2];
    if (!d.real_double) return fail("DIPPICK: D should be doubles");
    if (!b.real_double) return fail("DIPPICK: B should be doubles");
    if (!t.real_double) return fail("DIPPICK: T should be double");
    if (d.too_large()) return fail("DIPPICK: matrix too large");
    if (!holds(b, 2)) return fail("DIPPICK: B should be a size 2 vector");
    if (!holds(t, 1)) return fail("DIPPICK: T should be scalar");
    const int32_t lo = trunc32(b.d[0]), hi = trunc32(b.d[1]);
    if (lo < 0 || hi > static_cast<int64_t>(d.m))
        return fail("DIPPICK: bounds are out of bounds", std::to_string(lo) + " " + std::to_string(hi) + "\n");
    return ok();
}

template <void (*picker)(const double*, const double*, double*, double, int32_t, int32_t)>
void reference_picker(const view_of_call& c, std::vector<expected_output>& out)
{
    const seen& d = c.a[0];
    out.push_back({0, 1, d.n, std::vector<double>(d.n)});
    picker(d.d, c.a[1].d, out[0].v.data(), c.a[2].d[0], static_cast<int32_t>(d.m), static_cast<int32_t>(d.n));
}

// ---- boxtotal

outcome model_boxtotal(const view_of_call& c)
{
    if (c.nrhs() != 2) return fail("BOXTOTAL takes 2 input arguments");
    if (c.nlhs >= 1) return fail("BOXTOTAL returns no output: X is changed in place");
    const seen &x = c.a[0], &n = c.a[1];
    if (!x.real_double) return fail("BOXTOTAL: X should be doubles");
    if (!n.real_double) return fail("BOXTOTAL: N should be doubles");
    if (x.too_large() || n.too_large()) return fail("BOXTOTAL: matrix too large");
    if (n.m * n.n != 1) return fail("BOXTOTAL: N should be a scalar");
    const double v = n.d[0];
    if (std::ceil(v) > static_cast<double>(x.m)) return fail("BOXTOTAL: X should have at least N rows");
    if (!(v >= 1.0)) return fail("BOXTOTAL: N should be at least 1");
    return ok();
}

void reference_boxtotal(const view_of_call& c, std::vector<expected_output>&)
{
    // The gateway reads N before the kernel writes X, which may hold it.
    reference::boxtotal(c.a[0].d, c.a[1].d[0], static_cast<int32_t>(c.a[0].m), static_cast<int32_t>(c.a[0].n));
}

// ---- multibox

// Bytes of memory a call may ask for before the module refuses it: the
// machine's physical memory, or the address-space limit where lower.
uint64_t memory_limit()
{
    uint64_t limit = UINT64_MAX;
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0) limit = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page);
    struct rlimit rl;
    if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) limit = std::min<uint64_t>(limit, rl.rlim_cur);
    return limit;
}

outcome model_multibox(const view_of_call& c)
{
    if (c.nrhs() < 2 || c.nrhs() > 4) return fail("MULTIBOX takes at least 2 and most 4 input arguments");
    if (c.nlhs > 1) return fail("MULTIBOX allows at most 1 output argument");
    const char* bad_x = "MULTIBOX: X should be a column vector or matrix of doubles";
    const char* bad_smooth = "MULTIBOX: SMOOTH should be a positive scalar";
    const char* bad_npasses = "MULTIBOX: NPASSES should be a positive scalar";
    const seen &x = c.a[0], &sm = c.a[1];
    if (!x.real_double) return fail(bad_x);
    if (x.too_large()) return fail("MULTIBOX: matrix too large");
    if (x.m < 2) return fail(bad_x);
    if (!sm.real_double) return fail(bad_smooth);
    if (sm.too_large()) return fail("MULTIBOX: matrix too large");
    if (sm.m * sm.n != 1) return fail(bad_smooth);
    if (!(sm.d[0] >= 1.0 && sm.d[0] < 2147483648.0)) return fail(bad_smooth);
    const int64_t s = trunc32(sm.d[0]);
    int64_t p = 1;
    if (c.nrhs() >= 3) {
        const seen& np = c.a[2];
        if (!np.real_double) return fail(bad_npasses);
        if (np.too_large()) return fail("MULTIBOX: matrix too large");
        if (np.m * np.n != 1) return fail(bad_npasses);
        p = trunc32(np.d[0]);
        if (p < 1) return fail(bad_npasses);
    }
    const int64_t m = x.m, q = x.n, g = p * (s - 1), l = s + m + g;
    if (l > INT32_MAX || l * q > INT32_MAX) return fail("MULTIBOX: result too large");
    const int64_t rows = c.nrhs() == 4 ? m : m + g;
    const size_t out_bytes = static_cast<size_t>(rows * q) * sizeof(double);
    const size_t scratch_bytes = static_cast<size_t>(l * q) * sizeof(double);
    // The output and two scratch blocks against the machine, then each
    // request against what the host grants.
    const uint64_t need = static_cast<uint64_t>(out_bytes) + 2 * static_cast<uint64_t>(scratch_bytes);
    if (need > memory_limit()) return fail("MULTIBOX: not enough memory");
    const std::string host_error = out_bytes > alloc_limit ? out_of_memory(out_bytes)
                                   : scratch_bytes > alloc_limit ? out_of_memory(scratch_bytes) : "";
    if (!host_error.empty()) return fail(host_error);
    return ok();
}

void reference_multibox(const view_of_call& c, std::vector<expected_output>& out)
{
    const seen& x = c.a[0];
    const int32_t s = trunc32(c.a[1].d[0]), p = c.nrhs() >= 3 ? trunc32(c.a[2].d[0]) : 1;
    const bool trimmed = c.nrhs() == 4;
    const size_t rows = trimmed ? x.m : x.m + static_cast<size_t>(p) * (s - 1);
    out.push_back({0, rows, x.n, std::vector<double>(rows * x.n)});
    reference::multibox(x.d, s, p, out[0].v.data(), static_cast<int32_t>(x.m), static_cast<int32_t>(x.n), trimmed);
}

// ---- vertexfit

outcome model_vertexfit(const view_of_call& c)
{
    if (c.nrhs() != 1) return fail("vertexFit requires one input argument.");
    if (c.nlhs > 2) return fail("vertexFit requires one or two output arguments");
    if (!c.a[0].real_double) return fail("vertexFit requires that X be a matrix of doubles");
    if (c.a[0].too_large()) return fail("vertexFit: matrix too large");
    if (c.a[0].m < 3) return fail("number of rows should be 3 or more");
    return ok();
}

void reference_vertexfit(const view_of_call& c, std::vector<expected_output>& out)
{
    const seen& x = c.a[0];
    std::vector<double> val(x.m * x.n), off(x.m * x.n);
    reference::vertexfit(x.d, static_cast<int32_t>(x.m), static_cast<int32_t>(x.n), val.data(), off.data());
    out.push_back({0, x.m, x.n, val});
    if (c.nlhs == 2) out.push_back({1, x.m, x.n, off});
}

// ---- spanlow

outcome model_spanlow(const view_of_call& c)
{
    if (c.nrhs() != 2) return fail("SPANLOW requires two input arguments");
    if (c.nlhs != 1) return fail("SPANLOW requires one output argument");
    const seen &x = c.a[0], &w = c.a[1];
    if (!x.real_double) return fail("SPANLOW: X should be matrix of doubles");
    if (!w.real_double) return fail("SPANLOW X should be matrix of doubles");
    if (x.too_large() || w.too_large()) return fail("SPANLOW: matrix too large");
    if (x.m != 1 || x.n < 2) return fail("SPANLOW X should be row vector");
    if (w.m != x.m || w.n != x.n) return fail("SPANLOW: INTERVAL should be of same size as X");
    return ok();
}

void reference_spanlow(const view_of_call& c, std::vector<expected_output>& out)
{
    const seen& x = c.a[0];
    out.push_back({0, 1, x.n, std::vector<double>(x.n)});
    reference::spanlow(x.d, c.a[1].d, out[0].v.data(), static_cast<int32_t>(x.n));
}

// ---- fracsample

outcome model_fracsample(const view_of_call& c)
{
    if (c.nrhs() != 2) return fail("FRACSAMPLE takes 2 input arguments");
    if (c.nlhs >= 1) return fail("FRACSAMPLE returns no output: IDX is changed in place");
    const seen &x = c.a[0], &idx = c.a[1];
    if (!x.real_double) return fail("FRACSAMPLE: X should be doubles");
    if (!idx.real_double) return fail("FRACSAMPLE: Y should be doubles");
    if (x.too_large() || idx.too_large()) return fail("FRACSAMPLE: matrix too large");
    if (x.n != 1 || idx.n != 1) return fail("FRACSAMPLE: X and IDX should be column vectors");
    if (x.m < 2) return fail("FRACSAMPLE: X should have at least two samples");
    return ok();
}

void reference_fracsample(const view_of_call& c, std::vector<expected_output>&)
{
    // Element by element: where IDX and X share storage, a position written
    // earlier is a sample read later.
    reference::fracsample(c.a[0].d, c.a[1].d, static_cast<int32_t>(c.a[0].m), static_cast<int32_t>(c.a[1].m));
}

// ---- framediff

// A whole number from lo to 2^31 - 1, as the gateway tests it.
bool whole32(double v, double lo) { return v >= lo && v <= 2147483647.0 && v == std::trunc(v); }

outcome model_framediff(const view_of_call& c)
{
    if (c.nrhs() != 4) return fail("FRAMEDIFF takes 4 input arguments");
    if (c.nlhs > 2) return fail("FRAMEDIFF allows at most 2 output arguments");
    const seen &x = c.a[0], &st = c.a[1], &w = c.a[2], &lags = c.a[3];
    if (!x.real_double) return fail("FRAMEDIFF: X should be doubles");
    if (!st.real_double) return fail("FRAMEDIFF: STARTS should be doubles");
    if (!w.real_double) return fail("FRAMEDIFF: W should be doubles");
    if (!lags.real_double) return fail("FRAMEDIFF: LAGS should be doubles");
    for (const seen& a : c.a)
        if (a.too_large() || static_cast<uint64_t>(a.m) * a.n > INT32_MAX) return fail("FRAMEDIFF: matrix too large");
    if (w.m != 1 || w.n != 1) return fail("FRAMEDIFF: W should be a scalar");
    if (!whole32(w.d[0], 1)) return fail("FRAMEDIFF: W should be a whole number from 1 to 2147483647");
    const int64_t wv = static_cast<int64_t>(w.d[0]), n = static_cast<int64_t>(x.m * x.n);
    const int64_t nf = static_cast<int64_t>(st.m * st.n), nl = static_cast<int64_t>(lags.m);
    const int64_t cols = static_cast<int64_t>(lags.n);
    if (cols != 1 && cols != nf) return fail("FRAMEDIFF: LAGS should have one column, or one column per frame");
    if (nl * nf > INT32_MAX) return fail("FRAMEDIFF: result too large");
    for (int64_t j = 0; j < nf; j++)
        if (!whole32(st.d[j], 0)) return fail("FRAMEDIFF: STARTS should be whole numbers from 0 to 2147483647");
    for (int64_t e = 0; e < nl * cols; e++)
        if (!whole32(lags.d[e], 0)) return fail("FRAMEDIFF: LAGS should be whole numbers from 0 to 2147483647");
    for (int64_t j = 0; j < nf; j++)
        for (int64_t i = 0; i < nl; i++) {
            const int64_t s = static_cast<int64_t>(st.d[j]), l = static_cast<int64_t>(lags.d[cols == 1 ? i : nl * j + i]);
            if (s + l + wv > n)
                return fail("FRAMEDIFF: X data too short",
                            "D(" + std::to_string(i + 1) + "," + std::to_string(j + 1) + "): start " + std::to_string(s) +
                                " + lag " + std::to_string(l) + " + W " + std::to_string(wv) + " > numel(X) " +
                                std::to_string(n) + "\n");
        }
    // D, then P when asked for, each from the host.
    const size_t bytes = static_cast<size_t>(nl * nf) * sizeof(double);
    if (bytes > alloc_limit) return fail(out_of_memory(bytes));
    return ok();
}

void reference_framediff(const view_of_call& c, std::vector<expected_output>& out)
{
    const seen &x = c.a[0], &st = c.a[1], &lags = c.a[3];
    const int32_t nf = static_cast<int32_t>(st.m * st.n), nl = static_cast<int32_t>(lags.m);
    std::vector<double> d(static_cast<size_t>(nl) * nf), p(d.size());
    reference::framediff(x.d, st.d, nf, static_cast<int32_t>(c.a[2].d[0]), lags.d, nl, lags.n != 1, d.data(), p.data());
    out.push_back({0, static_cast<size_t>(nl), static_cast<size_t>(nf), d});
    if (c.nlhs == 2) out.push_back({1, static_cast<size_t>(nl), static_cast<size_t>(nf), p});
}

// ---- framepath

bool finite_scalar_at_least_0(const seen& a) { return a.m == 1 && a.n == 1 && a.d[0] >= 0 && std::isfinite(a.d[0]); }

outcome model_framepath(const view_of_call& c)
{
    if (c.nrhs() != 5) return fail("FRAMEPATH takes 5 input arguments");
    if (c.nlhs > 2) return fail("FRAMEPATH allows at most 2 output arguments");
    const char* names[] = {"V", "LL", "U", "JUMP", "VUC"};
    for (int i = 0; i < 5; i++)
        if (!c.a[i].real_double) return fail(std::string("FRAMEPATH: ") + names[i] + " should be doubles");
    for (const seen& a : c.a)
        if (a.too_large() || static_cast<uint64_t>(a.m) * a.n > INT32_MAX) return fail("FRAMEPATH: matrix too large");
    const seen &v = c.a[0], &ll = c.a[1], &u = c.a[2];
    const int64_t k = static_cast<int64_t>(v.m), nf = static_cast<int64_t>(v.n);
    if ((k + 1) * nf > INT32_MAX) return fail("FRAMEPATH: matrix too large");
    if (ll.m != v.m || ll.n != v.n) return fail("FRAMEPATH: LL should be the size of V");
    if ((u.m > 1 && u.n > 1) || static_cast<int64_t>(u.m * u.n) != nf)
        return fail("FRAMEPATH: U should be a vector with one element per column of V");
    if (!finite_scalar_at_least_0(c.a[3])) return fail("FRAMEPATH: JUMP should be a finite scalar of at least 0");
    if (!finite_scalar_at_least_0(c.a[4])) return fail("FRAMEPATH: VUC should be a finite scalar of at least 0");
    for (int64_t e = 0; e < k * nf; e++)
        if (std::isnan(v.d[e]) || v.d[e] == INFINITY) return fail("FRAMEPATH: V should hold finite values or -Inf");
    for (int64_t e = 0; e < k * nf; e++)
        if (v.d[e] != -INFINITY && !std::isfinite(ll.d[e])) return fail("FRAMEPATH: LL should be finite where V is finite");
    for (int64_t j = 0; j < nf; j++)
        if (!std::isfinite(u.d[j])) return fail("FRAMEPATH: U should be finite");
    // B, M when asked for, then the scratch of the forward and backward scores.
    const size_t row = static_cast<size_t>(nf) * sizeof(double);
    if (row > alloc_limit) return fail(out_of_memory(row));
    if (nf == 0) return ok();
    const size_t forward = static_cast<size_t>((k + 1) * nf) * sizeof(double), backward = 2 * static_cast<size_t>(k + 1) * sizeof(double);
    if (forward > alloc_limit) return fail(out_of_memory(forward));
    if (backward > alloc_limit) return fail(out_of_memory(backward));
    return ok();
}

void reference_framepath(const view_of_call& c, std::vector<expected_output>& out)
{
    const seen& v = c.a[0];
    std::vector<double> b(v.n), m(v.n);
    reference::framepath(v.d, c.a[1].d, c.a[2].d, static_cast<int32_t>(v.m), static_cast<int32_t>(v.n), c.a[3].d[0],
                         c.a[4].d[0], b.data(), m.data());
    out.push_back({0, 1, v.n, b});
    if (c.nlhs == 2) out.push_back({1, 1, v.n, m});
}

// ---------------------------------------------------------------------------
// Work estimates: element steps a call takes if every check passes (an
// over-estimate is fine).

bool first_value(const mxArray* a, double* v)
{
    if (lkh_class_of(a) != lkh_double || !lkh_real(a) || lkh_data_bytes(a) < sizeof(double)) return false;
    std::memcpy(v, lkh_real(a), sizeof(double));
    return true;
}

const double huge_dim = 2147483648.0;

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
    // Scratch or output beyond the host's limit ends the call before any pass,
    // but only after an output within it was made (and filled).
    double limit = static_cast<double>(alloc_limit / sizeof(double)), rows = in.size() == 4 ? m : m + g;
    if (rows * q > limit) return 0;
    if (l * q > limit) return rows * q;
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
    for (size_t i = 0; i < count; i++) s += std::min(std::fabs(static_cast<double>(trunc32(w[i]))), n);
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

double work_framepath(const inputs& in)
{
    if (in.empty() || mxGetM(in[0]) >= huge_dim || mxGetN(in[0]) >= huge_dim) return work_elements(in);
    const double k = static_cast<double>(mxGetM(in[0])) + 1;
    return work_elements(in) + k * k * static_cast<double>(mxGetN(in[0])) * 2;
}

// What a module does, for the checks after each call.
struct module_rules {
    const char* name;
    outcome (*model)(const view_of_call&);
    void (*reference)(const view_of_call&, std::vector<expected_output>&);
    int in_place;        // the input written in place (0-based), -1 for none
    bool fills_in_place; // that input is overwritten whole and never read
    double (*work)(const inputs&);
    bool large;          // has a path of its own for large sizes
};

const module_rules all_rules[] = {
    {"lagsqdist", model_lagsqdist, reference_lagsqdist, 2, true, work_lagsqdist, true},
    {"meanratio", model_meanratio, reference_meanratio, 0, false, work_elements, false},
    {"dippick", model_dippick, reference_picker<reference::dippick>, -1, false, work_elements, false},
    {"dippick2", model_dippick, reference_picker<reference::dippick2>, -1, false, work_elements, false},
    {"vertexfit", model_vertexfit, reference_vertexfit, -1, false, work_elements, false},
    {"spanlow", model_spanlow, reference_spanlow, -1, false, work_spanlow, false},
    {"fracsample", model_fracsample, reference_fracsample, 1, false, work_elements, false},
    {"boxtotal", model_boxtotal, reference_boxtotal, 0, false, work_elements, false},
    {"multibox", model_multibox, reference_multibox, -1, false, work_multibox, false},
    {"framediff", model_framediff, reference_framediff, -1, false, work_framediff, false},
    {"framepath", model_framepath, reference_framepath, -1, false, work_framepath, false},
};

const module_rules* rules = nullptr;
bool trace = false;
unsigned calls_made = 0;

// ---------------------------------------------------------------------------

const char* class_name(lkh_class c)
{
    static const char* names[] = {"double", "single", "int8", "uint8", "int16", "uint16",
                                  "int32", "uint32", "int64", "uint64", "logical", "char"};
    return names[c];
}

std::string describe(const call& c)
{
    std::string s = "nlhs " + std::to_string(c.nlhs) + ", nrhs " + std::to_string(c.in.size()) + ":";
    for (size_t i = 0; i < c.args.size(); i++) {
        const arg& g = c.args[i];
        const mxArray* a = g.a;
        char buf[200];
        std::string dims;
        for (size_t k = 0; k < g.dims.size(); k++) dims += (k ? "x" : "") + std::to_string(g.dims[k]);
        std::snprintf(buf, sizeof buf, " [%zu: %s %s%s%s%s", i, class_name(lkh_class_of(a)), dims.c_str(),
                      lkh_imag(a) ? " complex" : "", mxIsSparse(a) ? " sparse" : "", lkh_real(a) ? "" : " no data");
        s += buf;
        if (g.block >= 0 && (c.blocks[g.block].hidden || c.blocks[g.block].owner != a)) {
            std::snprintf(buf, sizeof buf, " in block %d at %zu of %zu", g.block, g.offset,
                          element_count(c.blocks[g.block].owner));
            s += buf;
        }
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

// The call's description as decoded, before the call ran; made only with
// tracing on, as it is slow beside a small call. Otherwise a broken rule
// describes the call as it stands afterwards (replay the input with
// LAGKIT_FUZZ_TRACE=1 to see the values it started from).
std::string description;
const call* current = nullptr;

[[noreturn]] void broken(const std::string& what, const std::string& error, const std::string& printed)
{
    if (description.empty() && current) description = describe(*current) + " (values after the call)";
    std::fprintf(stderr, "\n%s: %s\n  call: %s\n  error: \"%s\"\n  printed: \"%s\"\n", rules->name, what.c_str(),
                 description.c_str(), error.c_str(), printed.c_str());
    std::abort();
}

// Every double bit for bit equal, NaN matching any NaN, -0 and +0 told apart.
FUZZ_NO_COVERAGE bool same_double(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// The first element where a and b differ by the rule of same_double, or n.
FUZZ_NO_COVERAGE size_t first_difference(const double* a, const double* b, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (!same_double(a[i], b[i])) return i;
    return n;
}

FUZZ_NO_COVERAGE bool holds_sentinel(const double* d, size_t count)
{
    for (size_t i = 0; i < count; i++)
        if (std::memcmp(d + i, &lkh_sentinel_bits, sizeof(double)) == 0) return true;
    return false;
}

// A copy of a block's storage: real part as doubles (whole or not), imaginary
// part as bytes.
struct snapshot {
    std::vector<double> real;
    size_t real_bytes;
    std::vector<unsigned char> imag;
};

FUZZ_NO_COVERAGE snapshot take(const mxArray* owner)
{
    snapshot s;
    s.real_bytes = lkh_data_bytes(owner);
    s.real.resize((s.real_bytes + sizeof(double) - 1) / sizeof(double));
    if (s.real_bytes) std::memcpy(s.real.data(), lkh_real(owner), s.real_bytes);
    if (lkh_imag(owner)) {
        const unsigned char* p = static_cast<const unsigned char*>(lkh_imag(owner));
        s.imag.assign(p, p + s.real_bytes);
    }
    return s;
}

// Poisons (or unpoisons) the parts of double blocks that no argument covers.
FUZZ_NO_COVERAGE void poison_uncovered(const call& c, bool on)
{
#ifdef LAGKIT_FUZZ_POISON
    for (size_t b = 0; b < c.blocks.size(); b++) {
        const mxArray* owner = c.blocks[b].owner;
        if (lkh_class_of(owner) != lkh_double) continue;
        double* d = static_cast<double*>(lkh_real(owner));
        const size_t total = element_count(owner);
        if (!on) {
            ASAN_UNPOISON_MEMORY_REGION(d, total * sizeof(double));
            continue;
        }
        std::vector<bool> covered(total, false);
        for (const arg& g : c.args)
            if (g.block == static_cast<int>(b))
                for (size_t i = g.offset; i < g.offset + g.count; i++) covered[i] = true;
        for (size_t i = 0; i < total;) {
            size_t j = i;
            while (j < total && !covered[j]) j++;
            if (j > i) ASAN_POISON_MEMORY_REGION(d + i, (j - i) * sizeof(double));
            i = j + 1;
        }
    }
#else
    (void)c;
    (void)on;
#endif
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
    const char* every = std::getenv("LAGKIT_FUZZ_LARGE_EVERY");
    if (every && std::atoi(every) > 0) large_every = static_cast<unsigned>(std::atoi(every));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    call c;
    decode(data, size, c, rules->large && calls_made++ % large_every == 0);
    if (rules->work(c.in) > max_steps) return -1;
    const int nrhs = static_cast<int>(c.in.size());
    current = &c;
    description = trace ? describe(c) : std::string();

    // A result matrix that is overwritten whole and never read starts out as
    // sentinels, so an element the module skips shows; not where another
    // argument shares its storage.
    const arg* target = rules->in_place >= 0 && rules->in_place < nrhs ? &c.args[rules->in_place] : nullptr;
    bool filled = false;
    if (rules->fills_in_place && target && target->block >= 0 && lkh_class_of(target->a) == lkh_double &&
        !lkh_imag(target->a) && !mxIsSparse(target->a)) {
        filled = true;
        for (int i = 0; i < nrhs; i++)
            if (i != rules->in_place && c.args[i].block == target->block &&
                c.args[i].offset < target->offset + target->count && target->offset < c.args[i].offset + c.args[i].count)
                filled = false;
        if (filled) {
            double* d = static_cast<double*>(lkh_real(target->a));
            for (size_t i = 0; i < target->count; i++) std::memcpy(d + i, &lkh_sentinel_bits, sizeof(double));
        }
    }

    // The storage as the call finds it, and the call as the model sees it.
    std::vector<snapshot> before;
    for (const block& b : c.blocks) before.push_back(take(b.owner));
    std::vector<snapshot> copy = before;
    view_of_call v;
    v.nlhs = c.nlhs;
    for (const arg& g : c.args) {
        const mxArray* a = g.a;
        seen s;
        s.real_double = mxIsNumeric(a) && !mxIsComplex(a) && !mxIsSparse(a) && mxIsDouble(a);
        s.m = mxGetM(a);
        s.n = mxGetN(a);
        s.block = g.block;
        s.offset = g.offset;
        s.count = g.count;
        s.d = g.block >= 0 && lkh_class_of(a) == lkh_double ? copy[g.block].real.data() + g.offset : nullptr;
        v.a.push_back(s);
    }
    const outcome expect = rules->model(v);

    // Exactly the slots and input handles a host provides, so that a module
    // reaching past either is seen.
    std::vector<mxArray*> slots(c.nlhs > 0 ? c.nlhs : 1);
    std::unique_ptr<const mxArray*[]> prhs(new const mxArray*[c.in.size()]);
    std::copy(c.in.begin(), c.in.end(), prhs.get());

    poison_uncovered(c, true);
    lkh_call_report rep{};
    const bool failed = lkh_invoke(mexFunction, c.nlhs, slots.data(), nrhs, prhs.get(), &rep) != 0;
    poison_uncovered(c, false);
    const std::string error = lkh_last_error();
    const std::string printed = lkh_last_printed();
    if (trace)
        std::fprintf(stderr, "%s %s -> %s%s%s\n", rules->name, description.c_str(), failed ? "error: " : "ok",
                     error.c_str(), printed.empty() ? "" : " (printed)");

    if (rep.matrices_released + rep.matrices_returned != rep.matrices_created ||
        rep.blocks_released != rep.blocks_allocated)
        broken("the host did not release what the call left", error, printed);
    if (rep.foreign_slots != 0) broken("an output slot holds a matrix the call did not create", error, printed);

    // The outcome the checks give, in their order.
    if (failed != !expect.error.empty() ||
        (failed && error != expect.error)) {
        const std::string want = expect.error.empty() ? "success" : "the error \"" + expect.error + "\"";
        broken("the checks in order give " + want, error, printed);
    }
    const std::string want_printed = failed && error == expect.error ? expect.printed : "";
    if (printed != want_printed) broken("printed text other than \"" + want_printed + "\"", error, printed);

    if (failed) {
        for (size_t b = 0; b < c.blocks.size(); b++) {
            const mxArray* owner = c.blocks[b].owner;
            if (before[b].real_bytes && std::memcmp(lkh_real(owner), before[b].real.data(), before[b].real_bytes) != 0)
                broken("a failed call changed storage block " + std::to_string(b), error, printed);
            if (lkh_imag(owner) && std::memcmp(lkh_imag(owner), before[b].imag.data(), before[b].imag.size()) != 0)
                broken("a failed call changed the imaginary part of block " + std::to_string(b), error, printed);
        }
        for (mxArray* s : slots)
            if (s) broken("a failed call handed back a matrix", error, printed);
        return 0;
    }

    // The reference on the copy, then every block and every output against it.
    std::vector<expected_output> outs;
    rules->reference(v, outs);
    for (size_t b = 0; b < c.blocks.size(); b++) {
        const mxArray* owner = c.blocks[b].owner;
        if (lkh_class_of(owner) != lkh_double) {
            // Nothing writes into storage of another class.
            if (std::memcmp(lkh_real(owner), before[b].real.data(), before[b].real_bytes) != 0)
                broken("the call changed storage block " + std::to_string(b), error, printed);
        } else {
            const double* now = static_cast<const double*>(lkh_real(owner));
            const size_t n = before[b].real_bytes / sizeof(double), i = first_difference(now, copy[b].real.data(), n);
            if (i < n) {
                char buf[200];
                std::snprintf(buf, sizeof buf, "storage block %zu element %zu is %.17g, the reference gives %.17g", b, i,
                              now[i], copy[b].real[i]);
                broken(buf, error, printed);
            }
        }
        if (lkh_imag(owner) && std::memcmp(lkh_imag(owner), before[b].imag.data(), before[b].imag.size()) != 0)
            broken("the call changed the imaginary part of block " + std::to_string(b), error, printed);
    }
    if (filled && holds_sentinel(static_cast<const double*>(lkh_real(target->a)), target->count))
        broken("an element of the in-place result was never written", error, printed);
    std::vector<bool> expected_slot(slots.size(), false);
    for (const expected_output& o : outs) {
        if (o.slot >= slots.size() || !slots[o.slot]) broken("output " + std::to_string(o.slot) + " was not handed back", error, printed);
        const mxArray* s = slots[o.slot];
        expected_slot[o.slot] = true;
        if (mxGetM(s) != o.m || mxGetN(s) != o.n || lkh_class_of(s) != lkh_double || lkh_imag(s))
            broken("output " + std::to_string(o.slot) + " is not a real " + std::to_string(o.m) + "x" + std::to_string(o.n) + " matrix", error, printed);
        const double* d = static_cast<const double*>(lkh_real(s));
        if (holds_sentinel(d, o.v.size())) broken("output " + std::to_string(o.slot) + " has an element that was never written", error, printed);
        const size_t i = first_difference(d, o.v.data(), o.v.size());
        if (i < o.v.size()) {
            char buf[200];
            std::snprintf(buf, sizeof buf, "output %zu element %zu is %.17g, the reference gives %.17g", o.slot, i, d[i], o.v[i]);
            broken(buf, error, printed);
        }
    }
    for (size_t i = 0; i < slots.size(); i++)
        if (slots[i] && !expected_slot[i]) broken("slot " + std::to_string(i) + " holds a matrix the module does not hand back", error, printed);
    for (mxArray* s : slots) lkh_destroy(s);
    return 0;
}
