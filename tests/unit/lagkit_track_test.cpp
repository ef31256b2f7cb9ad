// lagkit_track on the stand-in host: the gateway's own checks (classes,
// shapes, option pairs) with their identifiers and texts, in order, and the
// layout of its outputs. The tracking itself is the core's (core_test.cpp).
#include "testing.h"

#include <cmath>
#include <cstring>

using namespace harness;
using namespace lagkit_test;

namespace {

const double kPi = 3.14159265358979323846;

const std::string mod = "lagkit_track";

// Makes a 1-by-n char array, the form in which option names reach the gateway. The host's char
// elements are 16 bits wide, so the bytes are widened one by one and can't be copied as a block.
Array text(const std::string& s)
{
    Array a = of_class(lkh_char, 1, s.size());
    uint16_t* c = static_cast<uint16_t*>(lkh_real(a.get()));
    // Going through unsigned char keeps a byte above 127 as it is: where plain char is signed,
    // byte 233 would otherwise be stored as 65513.
    for (size_t i = 0; i < s.size(); i++) c[i] = static_cast<unsigned char>(s[i]);
    return a;
}

// A sine of amplitude 1 starting at 0, as a column of one channel. At 200 Hz and a rate of 8000
// one period is 40 samples.
Array tone(size_t n, double f, double fs)
{
    std::vector<double> v(n);
    for (size_t k = 0; k < n; k++) v[k] = std::sin(2 * kPi * f * k / fs);
    return col(v);
}

// One failing call. Both the identifier and the whole message are compared, so rewording a text in
// the gateway means changing it here too.
struct id_case {
    std::string what;
    std::function<Args()> args;
    std::string id, message;
    // Rows that leave this out ask for one output; the row on too many outputs sets 5.
    int nlhs = 1;
};

// Some rows hold two faults to pin the order: a char X is reported before a rate of -1, and with
// Voicing 2 given ahead of Lowest -1 it is Lowest that is named, so ranges aren't checked in the
// order the options were given. Options are counted in pairs, so in Hop, 0.01, 3, 1 the number 3
// stands where the name of option 2 should be. The name 'hop' is accepted in lower case and
// reported as Hop.
TEST(LagkitTrack, ChecksNameTheFunctionAndTheArgument)
{
    const std::vector<id_case> cases = {
        {"no inputs", [] { return Args{}; }, "lagkit:track:usage",
         "lagkit_track: takes a signal X and its rate FS: [f0, ap, t, pv] = lagkit_track (x, fs, 'Name', value, ...)"},
        {"five outputs", [] { return Args::of(tone(4000, 200, 16000), scalar(16000)); }, "lagkit:track:usage",
         "lagkit_track: gives at most 4 outputs: [f0, ap, t, pv]", 5},
        {"logical x", [] { return Args::of(of_class(lkh_logical, 10, 1), scalar(16000)); }, "lagkit:track:signal",
         "lagkit_track: X should be a real numeric vector or matrix, got a logical"},
        {"char x before a bad rate", [] { return Args::of(text("abc"), scalar(-1)); }, "lagkit:track:signal",
         "lagkit_track: X should be a real numeric vector or matrix, got a char"},
        {"complex x", [] { return Args::of(complex_dbl(10, 1), scalar(16000)); }, "lagkit:track:complex",
         "lagkit_track: X should be real, got complex values"},
        {"3-D x", [] { return Args::of(nd({10, 2, 2}), scalar(16000)); }, "lagkit:track:signal",
         "lagkit_track: X should be a vector or a matrix with one channel per column, got 3 dimensions"},
        {"sparse x", [] { return Args::of(sparse(100, 1, 3), scalar(16000)); }, "lagkit:track:sparse",
         "lagkit_track: X should be a full array, got a sparse one; pass full (X)"},
        {"2 by 100", [] { return Args::of(dbl(2, 100), scalar(16000)); }, "lagkit:track:orientation",
         "lagkit_track: X has 2 rows and 100 columns; channels go in columns, one row per sample (transpose X)"},
        {"rate a char", [] { return Args::of(dbl(100, 1), text("16000")); }, "lagkit:track:fs",
         "lagkit_track: FS should be a finite positive number (the sampling rate in Hz)"},
        {"rate a pair", [] { return Args::of(dbl(100, 1), row({8000, 16000})); }, "lagkit:track:fs",
         "lagkit_track: FS should be a finite positive number (the sampling rate in Hz)"},
        {"rate int16 0", [] { return Args::of(dbl(100, 1), of_class(lkh_int16, 1, 1)); }, "lagkit:track:fs",
         "lagkit_track: FS should be a finite positive number (the sampling rate in Hz)"},
        {"odd options", [] { return Args::of(dbl(100, 1), scalar(16000), text("Hop")); }, "lagkit:track:options",
         "lagkit_track: options come in name, value pairs; the last name has no value"},
        {"name a number", [] { return Args::of(dbl(100, 1), scalar(16000), text("Hop"), scalar(0.01), scalar(3), scalar(1)); },
         "lagkit:track:options", "lagkit_track: option 2 should be a name (one of Lowest, Highest, Hop, Window, Voicing)"},
        {"unknown", [] { return Args::of(dbl(100, 1), scalar(16000), text("Local"), scalar(1)); },
         "lagkit:track:unknownOption",
         "lagkit_track: unknown option 'Local'; the options are Lowest, Highest, Hop, Window, Voicing"},
        {"value a pair", [] { return Args::of(dbl(100, 1), scalar(16000), text("hop"), row({1, 2})); },
         "lagkit:track:hop", "lagkit_track: Hop should be a finite real number, got a [1 2] array"},
        {"value a text", [] { return Args::of(dbl(100, 1), scalar(16000), text("Lowest"), text("60")); },
         "lagkit:track:lowest", "lagkit_track: Lowest should be a finite real number, got '60'"},
        {"value empty", [] { return Args::of(dbl(100, 1), scalar(16000), text("Voicing"), dbl(0, 0)); },
         "lagkit:track:voicing", "lagkit_track: Voicing should be a finite real number, got an empty value"},
        {"value NaN", [] { return Args::of(dbl(100, 1), scalar(16000), text("Window"), scalar(NaN)); },
         "lagkit:track:window", "lagkit_track: Window should be a finite real number, got NaN"},
        {"value logical", [] { return Args::of(dbl(100, 1), scalar(16000), text("Hop"), of_class(lkh_logical, 1, 1)); },
         "lagkit:track:hop", "lagkit_track: Hop should be a finite real number, got a logical"},
        {"range after parsing", [] { return Args::of(dbl(100, 1), scalar(16000), text("Voicing"), scalar(2), text("Lowest"), scalar(-1)); },
         "lagkit:track:lowest", "lagkit_track: Lowest should be above 0 Hz, got -1"},
        {"memory", [] { return Args::of(dbl(100, 1), scalar(16000), text("Lowest"), scalar(1e-5)); },
         "lagkit:track:memory", "lagkit_track: Lowest (1e-05 Hz) makes the analysis too large for this machine"},
    };
    for (const id_case& c : cases) {
        // The arrays belong to a, which has to outlive the call that borrows them.
        Args a = c.args();
        const Result r = call(mod, c.nlhs, a.in);
        EXPECT_TRUE(r.failed) << c.what;
        // The checks go on after a mismatch, so one run shows each wrong identifier and text,
        // labelled with its case.
        EXPECT_EQ(r.error_id, c.id) << c.what;
        EXPECT_EQ(r.error, c.message) << c.what;
        // A refused call must hand nothing back, even when several outputs were asked for.
        EXPECT_EQ(r.report.matrices_returned, 0) << c.what;
    }
}

TEST(LagkitTrack, OutputsRowsOfFramesAndAnyClass)
{
    // One second of signal at the rate of 8000 used below.
    const size_t n = 8000;
    Array x = tone(n, 200, 8000);
    const Result r = call(mod, 4, {x, scalar(8000)});
    ASSERT_FALSE(r.failed) << r.error;
    const size_t nf = r.out[0].m();
    // This stops the test if there are few frames, as the loop over the frequencies would pass on
    // an empty track without checking anything.
    ASSERT_GT(nf, 100u);
    // X has one channel, so all four outputs are single columns with one row per frame.
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(r.out[k].m(), nf);
        EXPECT_EQ(r.out[k].n(), 1u);
    }
    // The tracker's estimate needn't be exact, so a hundredth of a hertz is allowed here, while
    // the comparisons between calls below are bit for bit.
    for (double f : r.out[0].values()) EXPECT_NEAR(f, 200, 0.01);
    // A row, int16 samples and an int16 rate give the same track.
    std::vector<double> xv = x.values();
    Array xr = row(xv);
    // The integer track is compared with one from the same rounded samples held as doubles, not
    // with the track of x, because rounding changes the signal.
    Array xi = of_class(lkh_int16, n, 1);
    int16_t* p = static_cast<int16_t*>(lkh_real(xi.get()));
    std::vector<double> xd(n);
    // Scaling by 1000 keeps the samples within -1000 to 1000, well inside int16, with enough steps
    // to keep the tone. The chained assignment gives xd the value just stored in p, so both
    // signals hold the same numbers.
    for (size_t k = 0; k < n; k++) xd[k] = p[k] = static_cast<int16_t>(std::lround(1000 * xv[k]));
    Array rate = of_class(lkh_int16, 1, 1);
    *static_cast<int16_t*>(lkh_real(rate.get())) = 8000;
    // The row holds the very samples of x, so its track must match the first one bit for bit,
    // although a 2-by-100 matrix is refused for its orientation.
    const Result rr = call(mod, 1, {xr, scalar(8000)});
    const Result ri = call(mod, 2, {xi, rate});
    const Result rd = call(mod, 2, {col(xd), scalar(8000)});
    // The slots are read next, so a failure in any of the three calls has to end the test here.
    ASSERT_FALSE(rr.failed || ri.failed || rd.failed);
    EXPECT_TRUE(same_bits(rr.out[0].values(), r.out[0].values()));
    EXPECT_TRUE(same_bits(ri.out[0].values(), rd.out[0].values()));
    // The second output is compared as well, so the sample class must not affect it either.
    EXPECT_TRUE(same_bits(ri.out[1].values(), rd.out[1].values()));
    // Too short for a frame: empty columns, one per channel.
    const Result re = call(mod, 4, {dbl(100, 3), scalar(8000), text("Window"), dbl(0, 0)});
    ASSERT_FALSE(re.failed) << re.error;
    EXPECT_EQ(re.out[0].m(), 0u);
    // The first output keeps a column for each of the three channels even without rows, so code
    // that indexes by channel still works.
    EXPECT_EQ(re.out[0].n(), 3u);
    // The third output, t, has one column however many channels there are, as the channels share
    // their frame times.
    EXPECT_EQ(re.out[2].n(), 1u);
}

} // namespace
