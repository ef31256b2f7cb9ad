// The byte format of a fuzz input, shared by the fuzz driver (which decodes
// bytes into one call: nlhs, nrhs and the input arrays) and the seed writer
// (which encodes chosen calls). Bytes are read from the front; a short input
// reads as zeros past its end, so every byte string is a valid call.
//
//   input    := nlhs-byte nrhs-byte argument*
//   argument := flags [class] [earlier] rows cols [nd] [nnz] k value{k} fill
//             | flags view
//     flags bit 0: a class other than double follows (class byte)
//           bit 1: complex             bit 2: sparse (double only)
//           bit 3: reports its size only, holds no data (at least one of rows
//                  and cols is then 2^31 or more)
//           bit 4: a second handle on the data of an earlier argument
//           bit 5: the very handle of an earlier argument
//           (bits 4 and 5 read one byte, the earlier argument's index, and
//           nothing more)
//           bit 6: a view (below)
//           bit 7: more than two dimensions: after cols, a byte e and then
//                  1 + e % 3 further dimension codes; the array reports the
//                  product of all but the first as its column count
//   view     := base place offset-lo offset-hi rows cols [k value{k} fill]
//     a real array whose data lies inside storage that other arguments may
//     share, in part or whole. base below 0x80: the storage of an earlier
//     argument (its index modulo their count), of that argument's class; the
//     view's dimensions shrink until it fits. base from 0x80: new double
//     storage of the view's elements and (base & 0x7f) more, which no other
//     argument covers unless it is a view of it; its values follow. place bit
//     0: the view ends exactly where the storage ends; otherwise it starts at
//     the 16-bit offset modulo the room left.
//   rows, cols: a dimension code; nnz: stored values of a sparse array
//   k explicit value codes give the first k elements; the fill byte says how
//   the rest are made (low 2 bits: repeat the explicit values, a ramp from
//   the first two explicit values, small integers for ties and plateaus, or
//   any value code; the high bits seed the generator).
#ifndef LAGKIT_FUZZ_INPUT_H
#define LAGKIT_FUZZ_INPUT_H

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// Per-element loops the fuzzer need not see: their branches say nothing about
// the module, and coverage tracing in them costs more than the call.
#if defined(__clang__)
#define FUZZ_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define FUZZ_NO_COVERAGE
#endif

namespace fuzz_input {

// Largest number of elements the decoder gives one array; arrays given a
// large dimension code may have up to large_elements when the driver allows
// it (rarely, to keep the run fast), large_total in all the arrays of a call.
constexpr size_t max_elements = 100000;
constexpr size_t large_elements = size_t(1) << 22;
constexpr size_t large_total = large_elements + (size_t(1) << 20);

enum : uint8_t {
    flag_class = 1, flag_complex = 2, flag_sparse = 4, flag_reported = 8,
    flag_share = 16, flag_same = 32, flag_view = 64, flag_nd = 128
};
enum : uint8_t { view_new_storage = 0x80, place_at_end = 1 };
enum : uint8_t { fill_repeat = 0, fill_ramp = 1, fill_ties = 2, fill_any = 3 };

// Dimension codes: below dim_wide the code modulo dim_small; from dim_wide two
// bytes follow (little-endian, 0..65535); from dim_large (1 + code -
// dim_large) * 2^16, when large arrays are allowed, else the code modulo
// dim_small; from dim_huge an entry of huge_dims.
constexpr uint8_t dim_small = 40, dim_wide = 0xC0, dim_large = 0xE8, dim_huge = 0xF0;
constexpr size_t large_step = size_t(1) << 16;
constexpr size_t two31 = size_t(1) << 31, two32 = size_t(1) << 32;
constexpr size_t huge_dims[16] = {
    two31, two31 + 1, two32 - 1, two32, two32 + 1, two32 + 2, two32 + 3, two32 + 5,
    two32 + 40, two32 + two31 - 1, 3 * two31, two32 * 2, size_t(1) << 40,
    size_t(1) << 62, size_t(1) << 63, SIZE_MAX};

// Value codes: below 0x80 the quarter steps (c - 64) / 4, i.e. -16 .. 15.75;
// from 0x80 the special values; then whole numbers 16, 20, 24, ...; from
// value_raw eight bytes of any bit pattern follow.
constexpr uint8_t value_special = 0x80, value_raw = 0xF0;
inline const std::vector<double>& specials()
{
    static const std::vector<double> v = {
        std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
        INFINITY, -INFINITY, -0.0, DBL_MAX, -DBL_MAX, DBL_MIN,
        std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
        1e10, -1e10, 2147483648.0, 2147483647.0, 2147483647.5, 2147483648.5,
        -2147483648.0, -2147483649.0, -2147483648.5, -2147483647.5, 4294967296.0,
        4294967298.0, 4503599627370496.0, 9007199254740992.0, 9007199254740994.0,
        9223372036854775808.0, -9223372036854775808.0, 1e300, -1e300, 1e-300,
        0.999, 1.0000000000000002, 0.49999999999999994, -0.49999999999999994,
        65536.0, 100000.0, 1e6, 1073741824.0, 1073741825.0, 1431655765.0,
        1431655766.0, 715827882.5, 46341.0, 46340.5, 2147483646.0, 0.1, 1.9, 2.9,
        -1.5, -2.5, 1e-10, 3.0e-320};
    return v;
}
inline size_t first_whole_code() { return value_special + specials().size(); }

// Reads bytes from the front; zeros past the end.
struct reader {
    const uint8_t* p;
    size_t n;
    uint8_t u8()
    {
        if (n == 0) return 0;
        n--;
        return *p++;
    }
    uint16_t u16()
    {
        uint16_t lo = u8();
        return static_cast<uint16_t>(lo | (u8() << 8));
    }
};

FUZZ_NO_COVERAGE inline double read_value(reader& r)
{
    uint8_t c = r.u8();
    if (c < value_special) return (static_cast<int>(c) - 64) / 4.0;
    if (c >= value_raw) {
        uint64_t bits = 0;
        for (int i = 0; i < 8; i++) bits |= static_cast<uint64_t>(r.u8()) << (8 * i);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    size_t i = c - value_special;
    if (i < specials().size()) return specials()[i];
    return 16.0 + 4.0 * static_cast<double>(c - first_whole_code());
}

inline size_t read_dim(reader& r, bool huge_allowed, bool large_allowed = false)
{
    uint8_t b = r.u8();
    if (b >= dim_huge && huge_allowed) return huge_dims[b - dim_huge];
    if (b >= dim_large && b < dim_huge && large_allowed) return (1 + size_t(b - dim_large)) * large_step;
    if (b >= dim_wide && b < dim_large) return r.u16();
    return b % dim_small;
}

// The element values of one array: k explicit values, the rest from the fill.
FUZZ_NO_COVERAGE inline std::vector<double> read_values(reader& r, size_t count)
{
    size_t k = r.u8();
    std::vector<double> explicit_values;
    for (size_t i = 0; i < k; i++) explicit_values.push_back(read_value(r));
    uint8_t fill = r.u8();
    uint32_t state = 0x9e3779b9u ^ (static_cast<uint32_t>(fill >> 2) * 0x85ebca6bu);
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    std::vector<double> v(count);
    for (size_t i = 0; i < count; i++) {
        if (i < k) {
            v[i] = explicit_values[i];
            continue;
        }
        switch (fill & 3) {
        case fill_repeat:
            v[i] = k ? explicit_values[i % k] : 0.0;
            break;
        case fill_ramp: {
            double base = k > 0 ? explicit_values[0] : 0.0, step = k > 1 ? explicit_values[1] : 1.0;
            v[i] = base + step * static_cast<double>(i);
            break;
        }
        case fill_ties:
            v[i] = static_cast<double>(static_cast<int>(next() % 9) - 4);
            break;
        default: {
            uint8_t c = static_cast<uint8_t>(next() % value_raw);
            reader one{&c, 1};
            v[i] = read_value(one);
        }
        }
    }
    return v;
}

// Writes bytes that decode to chosen calls (the seed corpus).
struct writer {
    std::vector<uint8_t> bytes;

    writer(int nlhs, int nrhs)
    {
        u8(static_cast<uint8_t>(nlhs));
        u8(static_cast<uint8_t>(nrhs));
    }
    void u8(uint8_t b) { bytes.push_back(b); }
    void dim(size_t d)
    {
        for (int i = 0; i < 16; i++)
            if (d == huge_dims[i] && d >= two31) return u8(static_cast<uint8_t>(dim_huge + i));
        if (d < dim_small) return u8(static_cast<uint8_t>(d));
        if (d % large_step == 0 && d / large_step >= 1 && d / large_step <= dim_huge - dim_large)
            return u8(static_cast<uint8_t>(dim_large + d / large_step - 1));
        u8(dim_wide);
        u8(static_cast<uint8_t>(d & 0xff));
        u8(static_cast<uint8_t>(d >> 8));
    }
    void value(double v)
    {
        double q = v * 4.0;
        if (q >= -64 && q < 64 && q == std::floor(q) && !(v == 0 && std::signbit(v)))
            return u8(static_cast<uint8_t>(static_cast<int>(q) + 64));
        for (size_t i = 0; i < specials().size(); i++) {
            double s = specials()[i];
            if (std::memcmp(&s, &v, sizeof v) == 0) return u8(static_cast<uint8_t>(value_special + i));
        }
        u8(value_raw);
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof v);
        for (int i = 0; i < 8; i++) u8(static_cast<uint8_t>(bits >> (8 * i)));
    }
    void values(const std::vector<double>& v, uint8_t fill)
    {
        size_t k = v.size() < 255 ? v.size() : 255;
        u8(static_cast<uint8_t>(k));
        for (size_t i = 0; i < k; i++) value(v[i]);
        u8(fill);
    }

    // A real double m-by-n array; elements past v come from the fill.
    writer& dbl(size_t m, size_t n, const std::vector<double>& v = {}, uint8_t fill = fill_repeat)
    {
        u8(0);
        dim(m);
        dim(n);
        values(v, fill);
        return *this;
    }
    // Any class (the lkh_class number), complex or not.
    writer& of_class(int cls, size_t m, size_t n, bool is_complex, const std::vector<double>& v = {})
    {
        u8(static_cast<uint8_t>((cls ? flag_class : 0) | (is_complex ? flag_complex : 0)));
        if (cls) u8(static_cast<uint8_t>(cls - 1));
        dim(m);
        dim(n);
        values(v, fill_repeat);
        return *this;
    }
    writer& sparse(size_t m, size_t n, size_t nnz, const std::vector<double>& v = {})
    {
        u8(flag_sparse);
        dim(m);
        dim(n);
        u8(static_cast<uint8_t>(nnz));
        values(v, fill_repeat);
        return *this;
    }
    writer& reported(size_t m, size_t n)
    {
        u8(flag_reported);
        dim(m);
        dim(n);
        values({}, fill_repeat);
        return *this;
    }
    // A double array of more than two dimensions.
    writer& nd(const std::vector<size_t>& dims, const std::vector<double>& v = {}, uint8_t fill = fill_repeat)
    {
        u8(flag_nd);
        dim(dims[0]);
        dim(dims[1]);
        u8(static_cast<uint8_t>(dims.size() - 3));
        for (size_t i = 2; i < dims.size(); i++) dim(dims[i]);
        values(v, fill);
        return *this;
    }
    // An m-by-n view on the storage of an earlier argument, from element
    // `offset` of it, or ending where it ends.
    writer& view(size_t earlier, size_t offset, size_t m, size_t n, bool at_end = false)
    {
        u8(flag_view);
        u8(static_cast<uint8_t>(earlier));
        view_place(offset, m, n, at_end);
        return *this;
    }
    // An m-by-n view on new storage of m*n + extra elements, from element
    // `offset` of it, or ending where it ends; v fills the whole storage.
    writer& view_new(size_t extra, size_t offset, size_t m, size_t n, bool at_end,
                     const std::vector<double>& v = {}, uint8_t fill = fill_repeat)
    {
        u8(flag_view);
        u8(static_cast<uint8_t>(view_new_storage | extra));
        view_place(offset, m, n, at_end);
        values(v, fill);
        return *this;
    }
    void view_place(size_t offset, size_t m, size_t n, bool at_end)
    {
        u8(at_end ? place_at_end : 0);
        u8(static_cast<uint8_t>(offset & 0xff));
        u8(static_cast<uint8_t>(offset >> 8));
        dim(m);
        dim(n);
    }
    writer& same(size_t earlier)
    {
        u8(flag_same);
        u8(static_cast<uint8_t>(earlier));
        return *this;
    }
    writer& share(size_t earlier)
    {
        u8(flag_share);
        u8(static_cast<uint8_t>(earlier));
        return *this;
    }
};

} // namespace fuzz_input

#endif
