// The stand-in host's matrix library: arrays of every class, the module-facing
// mx* calls, and the bookkeeping of one call (what it created, allocated and
// printed, and the jump that ends it with an error).
#include "lkhost.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Data shared by reference count: lkh_share and lkh_view point further arrays at the same buffer,
// and drop_buffer frees it with the last of them.
struct lkh_buffer {
    void* real;
    void* imag;
    size_t real_bytes;
    int refs;
};

// Plain data made by calloc and released by free, so it must not gain members that need a
// constructor or destructor.
struct mxArray_tag {
    lkh_class cls;
    int is_complex;
    int is_sparse;
    size_t m, n;
    lkh_buffer* buf; // NULL for an array with no elements or one that only reports its size
    size_t offset;   // bytes from the start of buf's real part to this array's data (views)
    size_t bytes;    // bytes of this array's real data within buf
    size_t ndims;    // dimensions as made (2 unless lkh_create_nd made more)
    size_t dims[16];
};

extern "C" const unsigned long long lkh_sentinel_bits = 0x7ff4dead5e17ee11ULL;

namespace {

// Record of the current call. lkh_invoke empties it at the start; the error and printed texts stay
// readable until the next call begins.
struct call_state {
    bool active = false;
    std::vector<mxArray*> created;
    std::vector<void*> blocks;
    std::string error;
    std::string error_id;
    std::string printed;
};

call_state g_call;
// There is one jump target, set by lkh_invoke, so calls cannot be nested.
std::jmp_buf g_jump;
lkh_predicate_counts g_counts;
// 8 GiB a request, or all a 32-bit size can say.
size_t g_alloc_limit = (uint64_t(1) << 33) < SIZE_MAX ? size_t(uint64_t(1) << 33) : SIZE_MAX;
bool g_sentinel = false;
bool g_echo = false;

// m*n*size in bytes, or SIZE_MAX when the product does not fit.
size_t byte_count(size_t m, size_t n, size_t size)
{
    // Dividing first avoids a product that wraps, and the test for 0 guards the division. A 3 by 4
    // array of 8-byte elements gives 96.
    if (m != 0 && n > SIZE_MAX / m) return SIZE_MAX;
    size_t count = m * n;
    if (size != 0 && count > SIZE_MAX / size) return SIZE_MAX;
    return count * size;
}

// Zero-filled, with one reference held by the caller. bytes must not be 0: calloc may then return
// null, which would be taken for a failure, so array_with_data skips empty arrays.
lkh_buffer* new_buffer(size_t bytes, int is_complex)
{
    lkh_buffer* b = static_cast<lkh_buffer*>(std::calloc(1, sizeof(lkh_buffer)));
    if (!b) return nullptr;
    b->refs = 1;
    b->real_bytes = bytes;
    b->real = std::calloc(bytes, 1);
    b->imag = is_complex ? std::calloc(bytes, 1) : nullptr;
    if (!b->real || (is_complex && !b->imag)) {
        std::free(b->real);
        std::free(b->imag);
        std::free(b);
        return nullptr;
    }
    return b;
}

void drop_buffer(lkh_buffer* b)
{
    if (b && --b->refs == 0) {
        std::free(b->real);
        std::free(b->imag);
        std::free(b);
    }
}

mxArray* new_array(lkh_class cls, size_t m, size_t n, int is_complex, int is_sparse)
{
    mxArray* a = static_cast<mxArray*>(std::calloc(1, sizeof(mxArray)));
    if (!a) return nullptr;
    a->cls = cls;
    a->m = m;
    a->n = n;
    a->is_complex = is_complex;
    a->is_sparse = is_sparse;
    a->ndims = 2;
    a->dims[0] = m;
    a->dims[1] = n;
    return a;
}

// Array with data of `bytes` bytes (none when bytes is 0).
mxArray* array_with_data(lkh_class cls, size_t m, size_t n, int is_complex, int is_sparse, size_t bytes)
{
    mxArray* a = new_array(cls, m, n, is_complex, is_sparse);
    if (!a) return nullptr;
    if (bytes != 0) {
        a->buf = new_buffer(bytes, is_complex);
        if (!a->buf) {
            std::free(a);
            return nullptr;
        }
        a->bytes = bytes;
    }
    return a;
}

// A count of SIZE_MAX is byte_count's mark for a product that does not fit, so it gets a text
// without a number.
[[noreturn]] void out_of_memory(size_t bytes)
{
    char msg[128];
    if (bytes == SIZE_MAX)
        std::snprintf(msg, sizeof msg, "Out of memory: the requested size does not fit in memory");
    else
        std::snprintf(msg, sizeof msg, "Out of memory: cannot allocate %zu bytes", bytes);
    lkh_raise(msg);
    std::abort(); // lkh_raise does not return
}

bool created_in_call(const mxArray* a)
{
    for (mxArray* c : g_call.created)
        if (c == a) return true;
    return false;
}

} // namespace

extern "C" {

// Arrays made by the lkh_ calls are not entered in g_call.created: they belong to whoever made
// them and must go to lkh_destroy.
mxArray* lkh_create(lkh_class cls, size_t m, size_t n, int is_complex)
{
    size_t bytes = byte_count(m, n, lkh_class_size(cls));
    if (bytes == SIZE_MAX) return nullptr;
    return array_with_data(cls, m, n, is_complex, 0, bytes);
}

// Folds all dimensions after the first into the column count: {2, 3, 4} is stored as 2 by 12 with
// three dimensions on record, while {2, 3, 1} becomes a plain 2 by 3 matrix.
mxArray* lkh_create_nd(lkh_class cls, size_t ndims, const size_t* dims, int is_complex)
{
    if (ndims == 0) return nullptr;
    size_t n = 1;
    for (size_t i = 1; i < ndims; i++) {
        if (byte_count(n, dims[i], 1) == SIZE_MAX) return nullptr;
        n *= dims[i];
    }
    mxArray* a = lkh_create(cls, dims[0], n, is_complex);
    // Trailing dimensions of 1 do not count, as a host drops them.
    size_t nd = ndims;
    while (nd > 2 && dims[nd - 1] == 1) nd--;
    // dims has room for 16 entries; an array with more keeps the two-dimensional form lkh_create
    // gave it.
    if (a && nd > 2 && nd <= 16) {
        a->ndims = nd;
        for (size_t i = 0; i < nd; i++) a->dims[i] = dims[i];
    } else if (a && ndims == 1) {
        a->dims[1] = 1;
    }
    return a;
}

// Only the nnz values get storage; m and n are reported as given, and no row or column indices are
// kept.
mxArray* lkh_create_sparse(size_t m, size_t n, size_t nnz, int is_complex)
{
    if (nnz > m || (n == 0 && nnz != 0)) return nullptr;
    return array_with_data(lkh_double, m, n, is_complex, 1, nnz * sizeof(double));
}

// Without a buffer the sizes can be huge at no cost, which allows size checks on counts such as
// 2^31 rows; lkh_real gives null for such an array.
mxArray* lkh_create_reported(lkh_class cls, size_t m, size_t n, int is_complex)
{
    return new_array(cls, m, n, is_complex, 0);
}

// A new header on the same data: a write through one array shows in the other, and either may be
// destroyed first.
mxArray* lkh_share(const mxArray* a)
{
    mxArray* s = new_array(a->cls, a->m, a->n, a->is_complex, a->is_sparse);
    if (!s) return nullptr;
    s->ndims = a->ndims;
    for (size_t i = 0; i < a->ndims; i++) s->dims[i] = a->dims[i];
    s->buf = a->buf;
    s->offset = a->offset;
    s->bytes = a->bytes;
    if (s->buf) s->buf->refs++;
    return s;
}

mxArray* lkh_view(const mxArray* a, size_t offset, size_t m, size_t n)
{
    if (a->is_complex || a->is_sparse || !a->buf) return nullptr;
    const size_t size = lkh_class_size(a->cls);
    const size_t bytes = byte_count(m, n, size);
    const size_t start = byte_count(offset, 1, size);
    // Subtracting from a->bytes avoids a sum that could wrap. On a 4 by 3 double array of 96
    // bytes, offset 4 with a 4 by 2 view needs 64 of the 64 bytes left and passes; offset 5 leaves
    // 56 and is refused.
    if (bytes == SIZE_MAX || start == SIZE_MAX || start > a->bytes || bytes > a->bytes - start) return nullptr;
    mxArray* v = new_array(a->cls, m, n, 0, 0);
    if (!v) return nullptr;
    if (bytes != 0) {
        v->buf = a->buf;
        v->buf->refs++;
        // The offset adds to that of a, so a view of a view still counts from the start of the
        // shared buffer. An empty view takes no reference.
        v->offset = a->offset + start;
        v->bytes = bytes;
    }
    return v;
}

void lkh_destroy(mxArray* a)
{
    if (!a) return;
    drop_buffer(a->buf);
    std::free(a);
}

void* lkh_real(const mxArray* a) { return a->buf ? static_cast<char*>(a->buf->real) + a->offset : nullptr; }
// Needs no offset, since lkh_view refuses complex arrays and only views have one.
void* lkh_imag(const mxArray* a) { return a->buf ? a->buf->imag : nullptr; }
size_t lkh_data_bytes(const mxArray* a) { return a->buf ? a->bytes : 0; }
lkh_class lkh_class_of(const mxArray* a) { return a->cls; }

size_t lkh_class_size(lkh_class c)
{
    switch (c) {
    case lkh_double: case lkh_int64: case lkh_uint64: return 8;
    case lkh_single: case lkh_int32: case lkh_uint32: return 4;
    case lkh_int16: case lkh_uint16: case lkh_char: return 2;
    default: return 1;
    }
}

void lkh_get_predicate_counts(lkh_predicate_counts* c) { *c = g_counts; }
// lkh_invoke leaves these counts alone, so they add up over calls until reset here.
void lkh_reset_predicate_counts(void) { g_counts = lkh_predicate_counts{}; }

// Checked by mxCreateDoubleMatrix and mxCalloc only; arrays made through the lkh_ calls are not
// held to it.
void lkh_set_alloc_limit(size_t bytes) { g_alloc_limit = bytes; }
size_t lkh_get_alloc_limit(void) { return g_alloc_limit; }
void lkh_set_output_sentinel(int on) { g_sentinel = on != 0; }
void lkh_set_echo(int on) { g_echo = on != 0; }

// These pointers reach into g_call, and the next call changes what they point to, so copy a text
// that must last.
const char* lkh_last_error(void) { return g_call.error.c_str(); }
const char* lkh_last_error_id(void) { return g_call.error_id.c_str(); }
const char* lkh_last_printed(void) { return g_call.printed.c_str(); }

void lkh_append_printed(const char* text, size_t len)
{
    g_call.printed.append(text, len);
    if (g_echo) std::fwrite(text, 1, len, stdout);
}

void lkh_raise(const char* msg)
{
    if (!g_call.active) {
        std::fprintf(stderr, "lkhost: error outside a call: %s\n", msg);
        std::abort();
    }
    // Copied before the jump, because msg may lie in a frame that the jump abandons.
    g_call.error = msg ? msg : "";
    g_call.error_id.clear();
    // The jump runs no destructors: code that raises must not have live objects with non-trivial
    // ones between here and lkh_invoke, or the behaviour is undefined.
    std::longjmp(g_jump, 1);
}

void lkh_raise_id(const char* id, const char* msg)
{
    if (!g_call.active) {
        std::fprintf(stderr, "lkhost: error outside a call: %s\n", msg);
        std::abort();
    }
    g_call.error = msg ? msg : "";
    g_call.error_id = id ? id : "";
    std::longjmp(g_jump, 1);
}

// Runs one module call from a clean record, then sorts what it made into kept and released. plhs
// needs room for one entry even when nlhs is 0, and the caller becomes the owner of what is left
// in the slots.
int lkh_invoke(lkh_entry fn, int nlhs, mxArray* plhs[], int nrhs,
               const mxArray* prhs[], lkh_call_report* report)
{
    int nslots = nlhs > 0 ? nlhs : 1;
    for (int i = 0; i < nslots; i++) plhs[i] = nullptr;
    g_call.created.clear();
    g_call.blocks.clear();
    g_call.error.clear();
    g_call.error_id.clear();
    g_call.printed.clear();
    g_call.active = true;

    // volatile because a local changed after setjmp otherwise has no defined value once longjmp
    // has returned there.
    volatile int failed = 0;
    if (setjmp(g_jump) == 0)
        fn(nlhs, plhs, nrhs, prhs);
    else
        failed = 1;
    // From here on a raise aborts with a message and cannot jump into a call that has ended.
    g_call.active = false;

    // The host keeps what the slots hold after a successful call and releases
    // everything else the call created or allocated.
    lkh_call_report r{};
    r.failed = failed;
    r.matrices_created = static_cast<int>(g_call.created.size());
    for (int i = 0; i < nslots; i++) {
        if (!plhs[i]) continue;
        // An array not created in this call, such as an input handed back as an output, is counted
        // and taken out of its slot, so the caller does not destroy something it never received.
        if (!created_in_call(plhs[i])) {
            r.foreign_slots++;
            plhs[i] = nullptr;
        } else if (failed) {
            // After an error no output survives: with the slot empty, the loop below releases the
            // array.
            plhs[i] = nullptr;
        }
    }
    for (mxArray* c : g_call.created) {
        bool kept = false;
        for (int i = 0; i < nslots; i++)
            if (plhs[i] == c) kept = true;
        if (kept) {
            r.matrices_returned++;
        } else {
            lkh_destroy(c);
            r.matrices_released++;
        }
    }
    r.blocks_allocated = static_cast<int>(g_call.blocks.size());
    // Blocks from mxCalloc end with the call even when it succeeds, so a module cannot keep one
    // for the next.
    for (void* b : g_call.blocks) {
        std::free(b);
        r.blocks_released++;
    }
    g_call.created.clear();
    g_call.blocks.clear();
    if (report) *report = r;
    return failed;
}

// Module-facing calls.

size_t mxGetM(const mxArray* a) { return a->m; }
size_t mxGetN(const mxArray* a) { return a->n; }
double* mxGetPr(const mxArray* a) { return static_cast<double*>(lkh_real(a)); }

// Judges the class alone, so complex and sparse arrays count as numeric. The counter shows which
// predicates is_real_double asked: a char array raises this one and leaves the other three
// unchanged.
bool mxIsNumeric(const mxArray* a)
{
    g_counts.numeric++;
    return a->cls != lkh_logical && a->cls != lkh_char;
}

bool mxIsComplex(const mxArray* a)
{
    g_counts.complex++;
    return a->is_complex != 0;
}

bool mxIsSparse(const mxArray* a)
{
    g_counts.sparse++;
    return a->is_sparse != 0;
}

bool mxIsDouble(const mxArray* a)
{
    g_counts.dbl++;
    return a->cls == lkh_double;
}

mxClassID mxGetClassID(const mxArray* a)
{
    switch (a->cls) {
    case lkh_double: return mxDOUBLE_CLASS;
    case lkh_single: return mxSINGLE_CLASS;
    case lkh_int8: return mxINT8_CLASS;
    case lkh_uint8: return mxUINT8_CLASS;
    case lkh_int16: return mxINT16_CLASS;
    case lkh_uint16: return mxUINT16_CLASS;
    case lkh_int32: return mxINT32_CLASS;
    case lkh_uint32: return mxUINT32_CLASS;
    case lkh_int64: return mxINT64_CLASS;
    case lkh_uint64: return mxUINT64_CLASS;
    case lkh_logical: return mxLOGICAL_CLASS;
    case lkh_char: return mxCHAR_CLASS;
    }
    return mxUNKNOWN_CLASS;
}

const char* mxGetClassName(const mxArray* a)
{
    // Indexed by the class value, so the order must follow the enumerators of lkh_class.
    static const char* const names[] = {"double", "single", "int8",   "uint8",   "int16", "uint16",
                                        "int32",  "uint32", "int64",  "uint64",  "logical", "char"};
    return names[a->cls];
}

void* mxGetData(const mxArray* a) { return lkh_real(a); }

size_t mxGetNumberOfDimensions(const mxArray* a) { return a->ndims; }
// Points into the array itself and is valid only while that array lives.
const size_t* mxGetDimensions(const mxArray* a) { return a->dims; }

bool mxIsChar(const mxArray* a) { return a->cls == lkh_char; }

// Returns 0 when the whole text fitted and 1 otherwise. For a 5-character text, len 6 gives 0,
// while len 4 stores 3 characters and the terminator and gives 1.
int mxGetString(const mxArray* a, char* buf, size_t len)
{
    if (len == 0) return 1;
    buf[0] = '\0';
    if (a->cls != lkh_char) return 1;
    // Characters are 16-bit code units; those past 127 become '?'.
    const size_t count = a->m * a->n;
    const uint16_t* c = static_cast<const uint16_t*>(lkh_real(a));
    size_t k = 0;
    for (; k < count && k + 1 < len; k++) buf[k] = c[k] < 128 ? static_cast<char>(c[k]) : '?';
    buf[k] = '\0';
    return k < count ? 1 : 0;
}

mxArray* mxCreateDoubleMatrix(size_t m, size_t n, mxComplexity flag)
{
    size_t bytes = byte_count(m, n, sizeof(double));
    if (bytes == SIZE_MAX || bytes > g_alloc_limit) out_of_memory(bytes);
    mxArray* a = array_with_data(lkh_double, m, n, flag == mxCOMPLEX, 0, bytes);
    if (!a) out_of_memory(bytes);
    // Overwrites the zeros of the real part with a marker pattern, so elements the module never
    // writes can be told from ones it set to 0. The imaginary part stays zero.
    if (g_sentinel && a->buf) {
        double* d = static_cast<double*>(a->buf->real);
        for (size_t i = 0; i < bytes / sizeof(double); i++)
            std::memcpy(d + i, &lkh_sentinel_bits, sizeof(double));
    }
    // Recorded so that lkh_invoke can release it or hand it over; made outside a call, it belongs
    // to the caller.
    if (g_call.active) g_call.created.push_back(a);
    return a;
}

// Zero-filled memory under the same limit as matrices; a request too large or refused ends the
// call with an error, so the module never gets a null pointer.
void* mxCalloc(size_t n, size_t size)
{
    size_t bytes = byte_count(n, 1, size);
    if (bytes == SIZE_MAX || bytes > g_alloc_limit) out_of_memory(bytes);
    // A request for nothing still gets a block of its own, never NULL.
    void* b = std::calloc(bytes ? bytes : 1, 1);
    if (!b) out_of_memory(bytes);
    if (g_call.active) g_call.blocks.push_back(b);
    return b;
}

} // extern "C"
