// Runs every built module on the same fixed-seed random inputs and writes
// what each call left behind (error, printed text, inputs, outputs) to a file,
// doubles as their bit patterns; or compares two such files, any NaN matching
// any NaN. Builds for different platforms must write the same file.
//   same_results run FILE [MODULES]   (comma-separated; all built ones by default)
//   same_results compare EXPECTED ACTUAL
#include "harness.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using harness::Array;

namespace {

// splitmix64: the same sequence on every platform.
struct Rng {
    // The whole state is this one word. Equal seeds replay equal draws, so adding or removing a
    // draw changes the ones after it.
    uint64_t s;
    uint64_t next()
    {
        // The state advances by a constant, and the mixing below works on the copy z, so it
        // doesn't feed back into s. Unsigned arithmetic wraps by definition, which the
        // multiplications rely on.
        uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // n must be positive: zero would divide by zero, and a negative n would turn into a huge
    // unsigned divisor.
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    // Both ends are included, so between(-1, 0) is -1 + below(2). hi must not be less than lo.
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    bool chance(int percent) { return below(100) < percent; }
    // A value with the specials and ties that matter: every one exact, so both
    // builds start from the same bits.
    double value()
    {
        // One draw picks the band: 4% NaN, 3% for each infinity, 4% negative zero and 16% small
        // integers, which collide often enough to make ties. The other 70% fall through to a
        // random mantissa.
        int k = below(100);
        if (k < 4) return NAN;
        if (k < 7) return INFINITY;
        if (k < 10) return -INFINITY;
        if (k < 14) return -0.0;
        if (k < 30) return between(-4, 4);
        // The shift keeps 53 bits, so mant lies in -2^52 to 2^52 - 1 and converts to double
        // without rounding. ldexp then changes just the exponent: at -40 magnitudes reach 4096, at
        // -60 they stay within 2^-8.
        int64_t mant = static_cast<int64_t>(next() >> 11) - (int64_t(1) << 52);
        return std::ldexp(static_cast<double>(mant), -between(40, 60));
    }
    double finite()
    {
        double v;
        // Redraws until the value is neither NaN nor infinite. Negative zero is finite and can
        // still come out.
        do v = value(); while (!std::isfinite(v));
        return v;
    }
    // An integer-ish parameter, sometimes with a fraction of 1/8 steps.
    double near(int lo, int hi) { return between(lo, hi) + (chance(30) ? below(8) / 8.0 : 0.0); }
};

// An m by n matrix of random doubles; with finite set, NaN and the infinities are left out.
Array filled(Rng& r, size_t m, size_t n, bool finite = false)
{
    std::vector<double> v(m * n);
    for (double& x : v) x = finite ? r.finite() : r.value();
    return harness::dbl(m, n, v);
}

// A row of characters, as a host holds them (16-bit units).
Array text(const std::string& t)
{
    Array a = harness::of_class(lkh_char, 1, t.size());
    uint16_t* c = static_cast<uint16_t*>(lkh_real(a.get()));
    // Going through unsigned char keeps a byte above 127 from being sign-extended where char is
    // signed.
    for (size_t i = 0; i < t.size(); i++) c[i] = static_cast<unsigned char>(t[i]);
    return a;
}

// One call to a module: arrays keeps the inputs alive, in lists their pointers in argument order,
// and nlhs is the number of outputs asked for. The two lists can differ in length, because an
// array may be passed twice.
struct Call {
    std::vector<Array> arrays;
    std::vector<const mxArray*> in;
    int nlhs = 0;
    void add(Array a)
    {
        // The pointer is taken before the move, since a may hold nothing afterwards.
        in.push_back(a.get());
        arrays.push_back(std::move(a));
    }
};

using generator = std::function<void(Rng&, Call&)>;

// Valid calls mostly, each module as its callers use it; a few break a
// length or bound test so that the printed lines are compared too.
const std::map<std::string, generator>& generators()
{
    // Built once, on the first call. run looks a module up here by name, so a new module needs an
    // entry before it can be run.
    static const std::map<std::string, generator> g = {
        {"lagsqdist", [](Rng& r, Call& c) {
             int mx = r.between(1, 60), mr = r.between(1, 8), nr = r.between(1, 4);
             int n = r.chance(70) ? r.between(1, 3) : r.between(-1, 0);
             bool same = r.chance(40);
             int my = same ? mx : r.between(1, 60);
             c.add(filled(r, mx, 1));
             // Pushes the same pointer again instead of a copy, so the module sees one array in
             // two argument places. It stays a single entry in arrays and is written once.
             if (same) c.in.push_back(c.in[0]); else c.add(filled(r, my, 1));
             c.add(filled(r, mr, nr));
             std::vector<double> lags(2 * nr);
             for (int i = 0; i < 2 * nr; i++) {
                 // Even entries index the mx samples and odd ones the my samples. For positive n a
                 // stretch of n * mr must fit behind the lag: with mx = 50, n = 2 and mr = 8, room
                 // is 34. A negative room, or 5% of draws, takes 0 to 70 without regard to the
                 // length.
                 int room = (i % 2 ? my : mx) - (n > 0 ? n * mr : 0);
                 lags[i] = r.chance(95) && room >= 0 ? r.between(0, room) : r.between(0, 70);
             }
             c.add(harness::dbl(2, nr, lags));
             // The last argument is left out just when n is 1. One time in five it carries a
             // fraction of 0.9.
             if (r.chance(60) || n != 1) c.add(harness::scalar(n + (r.chance(20) ? 0.9 : 0.0)));
         }},
        {"meanratio", [](Rng& r, Call& c) { c.add(filled(r, r.between(1, 40), r.between(1, 4))); }},
        {"dippick", [](Rng& r, Call& c) {
             int m = r.between(2, 40);
             c.add(filled(r, m, r.between(1, 5)));
             // The two bounds are drawn independently, so the first can exceed the second. The
             // fraction can also lift one past m: for m = 10 up to 10.875.
             std::vector<double> b = {r.near(0, m), r.near(0, m)};
             if (r.chance(5)) b[1] = m + 1;
             c.add(r.chance(50) ? harness::row(b) : harness::col(b));
             c.add(harness::scalar(r.value()));
             c.nlhs = 1;
         }},
        {"dippick2", [](Rng& r, Call& c) {
             int m = r.between(2, 40);
             c.add(filled(r, m, r.between(1, 5)));
             std::vector<double> b = {r.near(0, m), r.near(0, m)};
             // Breaks the lower bound here, where the dippick entry breaks the upper one.
             if (r.chance(5)) b[0] = -1;
             c.add(r.chance(50) ? harness::row(b) : harness::col(b));
             c.add(harness::scalar(r.value()));
             c.nlhs = 1;
         }},
        {"boxtotal", [](Rng& r, Call& c) {
             int m = r.between(1, 40);
             c.add(filled(r, m, r.between(1, 3)));
             double n = r.near(1, m);
             // near can return up to m + 7/8, so the width is capped: for m = 10, 10.875 becomes
             // 10.
             c.add(harness::scalar(n > m ? m : n));
         }},
        {"multibox", [](Rng& r, Call& c) {
             int m = r.between(2, 40);
             c.add(filled(r, m, r.between(1, 3)));
             // Goes up to five past the column length, so widths larger than the data are covered
             // too.
             c.add(harness::scalar(r.near(1, m + 5)));
             if (r.chance(60)) c.add(harness::scalar(r.near(1, 4)));
             // A size of 3 means the optional third argument was added. The fourth depends on it
             // because arguments are positional.
             if (c.in.size() == 3 && r.chance(50)) c.add(harness::scalar(0));
             c.nlhs = 1;
         }},
        {"vertexfit", [](Rng& r, Call& c) {
             c.add(filled(r, r.between(3, 40), r.between(1, 4)));
             c.nlhs = r.between(0, 2);
         }},
        {"spanlow", [](Rng& r, Call& c) {
             int n = r.between(2, 40);
             c.add(filled(r, 1, n));
             std::vector<double> w(n);
             // Reaches below 1 and beyond n on purpose, with fractions, to cover positions off
             // both ends of the row.
             for (double& x : w) x = r.chance(3) ? NAN : r.near(-2, n + 3);
             c.add(harness::row(w));
             c.nlhs = 1;
         }},
        {"fracsample", [](Rng& r, Call& c) {
             int m = r.between(2, 40), k = r.between(1, 30);
             c.add(filled(r, m, 1, true));
             std::vector<double> idx(k);
             for (double& x : idx) {
                 int kind = r.below(100);
                 // 2% each are plus and minus infinity and 16% whole numbers; the rest are
                 // multiples of 2^-20. The largest numerator, 43 * 2^20, fits an int and converts
                 // exactly.
                 x = kind < 2 ? INFINITY : kind < 4 ? -INFINITY : kind < 20 ? r.between(-3, m + 3)
                   : std::ldexp(static_cast<double>(r.between(-3 * (1 << 20), (m + 3) * (1 << 20))), -20);
             }
             c.add(harness::col(idx));
         }},
        {"framediff", [](Rng& r, Call& c) {
             int n = r.between(1, 80), w = r.between(1, 12), nf = r.between(0, 6), nl = r.between(0, 9);
             // Chooses between one column of lags for each frame and a single column shared by the
             // frames.
             bool per_frame = r.chance(40);
             c.add(filled(r, n, 1));
             std::vector<double> starts(nf), lags(size_t(nl) * (per_frame ? nf : 1));
             for (double& l : lags) l = r.between(0, n / 2);
             // With lags up to n / 2, a start up to n / 2 - w keeps start + w + lag within n: for
             // n = 80 and w = 12 that is 28 + 12 + 40 = 80. If w exceeds n / 2 the start is 0, and
             // 3% of starts are pushed 40 further.
             for (double& s : starts) s = r.between(0, std::max(0, n / 2 - w)) + (r.chance(3) ? 40 : 0);
             c.add(harness::row(starts));
             c.add(harness::scalar(w));
             c.add(harness::dbl(size_t(nl), per_frame ? size_t(nf) : 1, lags));
             c.nlhs = r.between(0, 2);
         }},
        {"lagkit_track", [](Rng& r, Call& c) {
             // A random period repeated with a little noise (every sample
             // exact), now and then a NaN; a few calls with a wrong rate.
             const double rates[] = {3000, 8000, 16000, 44100};
             const double fs = r.chance(3) ? -1 : rates[r.below(4)];
             // One call in ten is short, down to no samples at all.
             const int n = r.chance(10) ? r.between(0, 900) : r.between(900, 5000), nch = r.between(1, 2);
             const int period = r.between(6, 300);
             std::vector<double> base(static_cast<size_t>(period)), x(size_t(n) * nch);
             for (double& b : base) b = r.between(-1024, 1024) / 1024.0;
             // e runs on through both channels, so the second one continues the period where the
             // first stopped: with n = 1000 and a period of 300 it begins at base[100]. Sums are
             // multiples of 1/4096 and therefore exact.
             for (size_t e = 0; e < x.size(); e++)
                 x[e] = r.chance(1) ? NAN : base[e % size_t(period)] + r.between(-64, 64) / 4096.0;
             c.add(harness::dbl(size_t(n), size_t(nch), x));
             c.add(harness::scalar(fs));
             if (r.chance(40)) {
                 c.add(text("Lowest"));
                 c.add(harness::scalar(r.between(40, 300)));
             }
             if (r.chance(30)) {
                 c.add(text("hop"));
                 c.add(harness::scalar(r.between(1, 20) / 1000.0));
             }
             c.nlhs = r.between(0, 4);
         }},
        {"framepath", [](Rng& r, Call& c) {
             // Either size may be 0, which gives empty matrices.
             int k = r.between(0, 6), nf = r.between(0, 30);
             std::vector<double> v(size_t(k) * nf), ll(v.size()), u(static_cast<size_t>(nf));
             for (size_t e = 0; e < v.size(); e++) {
                 // A fifth of the entries are minus infinity; the others move in steps of 1/8, so
                 // equal values are common.
                 v[e] = r.chance(20) ? -INFINITY : r.near(-4, 4);
                 ll[e] = r.chance(2) ? NAN : r.near(-2, 2);
             }
             for (double& x : u) x = r.chance(1) ? NAN : r.near(-4, 4);
             c.add(harness::dbl(size_t(k), size_t(nf), v));
             c.add(harness::dbl(size_t(k), size_t(nf), ll));
             c.add(r.chance(50) ? harness::row(u) : harness::col(u));
             c.add(harness::scalar(r.near(0, 2)));
             c.add(harness::scalar(r.chance(5) ? -1 : r.near(0, 3)));
             c.nlhs = r.between(0, 2);
         }},
    };
    return g;
}

void put_doubles(std::ostream& o, const char* tag, const mxArray* a)
{
    o << tag << ' ' << mxGetM(a) << 'x' << mxGetN(a);
    const double* p = mxGetPr(a);
    // Counted from the data's bytes, not its dimensions, since text inputs come here as well. The
    // division rounds down: the 6 bytes of "hop" give no values, and its line shows just the size.
    size_t count = lkh_data_bytes(a) / sizeof(double);
    char hex[20];
    for (size_t i = 0; p && i < count; i++) {
        uint64_t bits;
        // Copying the bits keeps what a decimal print would lose, such as a NaN's payload.
        std::memcpy(&bits, p + i, sizeof bits);
        std::snprintf(hex, sizeof hex, "%016" PRIx64, bits);
        o << ' ' << hex;
    }
    o << '\n';
}

// The tracker's outputs to 11 significant digits: it calls the C library's
// exp, log, log2 and log10, which differ in the last bit between some
// platforms' libraries (32-bit glibc's exp, for one), so its results agree
// across builds to rounding, with the same unvoiced frames (NaN), rather
// than bit for bit.
void put_rounded(std::ostream& o, const mxArray* a)
{
    // same_line compares token by token just for the tags "in" and "out", so a line tagged
    // "tracked" has to match as text.
    o << "tracked " << mxGetM(a) << 'x' << mxGetN(a);
    const double* p = mxGetPr(a);
    const size_t count = lkh_data_bytes(a) / sizeof(double);
    char text[40];
    for (size_t i = 0; p && i < count; i++) {
        // Only NaN differs from itself. A fixed word is written because printf's spelling and sign
        // of NaN vary between platforms.
        if (p[i] != p[i]) std::snprintf(text, sizeof text, "NaN");
        else std::snprintf(text, sizeof text, "%.10e", p[i]);
        o << ' ' << text;
    }
    o << '\n';
}

std::string escaped(const std::string& s)
{
    std::string e;
    // A record must stay on one line, because compare pairs the two files line by line.
    for (char ch : s) e += ch == '\n' ? std::string("\\n") : std::string(1, ch);
    return e;
}

// Writes 300 calls for each listed module. Returns 2 for a module without a generator or when the
// output stream has failed, otherwise 0.
int run(const std::string& path, const std::string& modules)
{
    std::ofstream out(path);
    std::stringstream names(modules);
    for (std::string name; std::getline(names, name, ',');) {
        auto g = generators().find(name);
        if (g == generators().end()) {
            std::fprintf(stderr, "same_results: no inputs for module %s\n", name.c_str());
            return 2;
        }
        const harness::Module& mod = harness::module(name);
        // Because the seed depends on the name alone, a module gets the same inputs whichever
        // others are run and in whatever order.
        uint64_t seed = 0x1a9c0de5eedULL; // FNV-1a of the name: a seed of its own per module
        for (char ch : name) seed = (seed ^ static_cast<unsigned char>(ch)) * 0x100000001b3ULL;
        // One generator serves all 300 calls, so call k depends on the draws of the calls before
        // it.
        Rng r{seed};
        for (int k = 0; k < 300; k++) {
            Call c;
            g->second(r, c);
            harness::Result res = harness::call(mod, c.nlhs, c.in);
            out << name << ' ' << k << " failed " << res.failed << " error " << res.error
                << " printed " << escaped(res.printed) << '\n';
            // Inputs are written after the call, so a module that changes its arguments shows up
            // as a difference.
            for (const Array& a : c.arrays) put_doubles(out, "in", a.get());
            for (size_t i = 0; i < res.out.size(); i++)
                if (res.out[i]) {
                    if (name == "lagkit_track") put_rounded(out, res.out[i].get());
                    else put_doubles(out, "out", res.out[i].get());
                }
        }
    }
    return out ? 0 : 2;
}

// True for 16 hex digits with the exponent bits all set and a nonzero mantissa. The sign is
// ignored: 7ff8000000000000 and fff8000000000000 both count, while 7ff0000000000000 is infinity
// and doesn't.
bool is_nan_bits(const std::string& t)
{
    if (t.size() != 16) return false;
    uint64_t bits = std::strtoull(t.c_str(), nullptr, 16);
    return (bits & 0x7ff0000000000000ULL) == 0x7ff0000000000000ULL && (bits & 0x000fffffffffffffULL) != 0;
}

bool same_line(const std::string& a, const std::string& b)
{
    if (a == b) return true;
    // Header and "tracked" lines get no tolerance. Testing a is enough, as the tag is also the
    // first token compared with b's.
    if (a.rfind("in ", 0) != 0 && a.rfind("out ", 0) != 0) return false;
    std::istringstream sa(a), sb(b);
    std::string ta, tb;
    while (true) {
        // Both streams are read on each round, so a line with fewer values is caught even if its
        // start matches.
        bool ga = static_cast<bool>(sa >> ta), gb = static_cast<bool>(sb >> tb);
        if (ga != gb) return false;
        if (!ga) return true;
        if (ta != tb && !(is_nan_bits(ta) && is_nan_bits(tb))) return false;
    }
}

int compare(const std::string& expected, const std::string& actual)
{
    std::ifstream fe(expected), fa(actual);
    if (!fe || !fa) {
        std::fprintf(stderr, "same_results: cannot read %s or %s\n", expected.c_str(), actual.c_str());
        return 2;
    }
    std::string le, la, call;
    long lines = 0, differ = 0;
    while (true) {
        bool ge = static_cast<bool>(std::getline(fe, le)), ga = static_cast<bool>(std::getline(fa, la));
        // Stops when both files have ended, so surplus lines in the longer one count as
        // differences: 10 lines against 12 give 2.
        if (!ge && !ga) break;
        lines++;
        if (ge && le.rfind("in ", 0) != 0 && le.rfind("out ", 0) != 0) call = le;
        if (ge != ga || !same_line(le, la)) {
            // Details are printed for the first five differences, but the count goes on.
            if (differ++ < 5)
                std::printf("differs at line %ld (call: %s)\n  expected: %.300s\n  actual:   %.300s\n",
                            lines, call.c_str(), ge ? le.c_str() : "(end)", ga ? la.c_str() : "(end)");
        }
    }
    std::printf("%ld lines compared, %ld differ\n", lines, differ);
    // Comparing two empty files fails, so a run that wrote nothing can't pass as a match.
    return differ || lines == 0 ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Exit codes: 0 for success, 1 for differing results, 2 for wrong usage, an unknown module or
    // a file problem.
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "run" && (argc == 3 || argc == 4)) return run(argv[2], argc == 4 ? argv[3] : LAGKIT_MODULES);
    if (mode == "compare" && argc == 4) return compare(argv[2], argv[3]);
    std::fprintf(stderr, "usage: same_results run FILE [MODULES] | same_results compare EXPECTED ACTUAL\n");
    return 2;
}
