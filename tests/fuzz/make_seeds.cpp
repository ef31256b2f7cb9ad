// Writes the fuzzers' seed corpus: for each module, calls of its
// documented forms, its worked examples, one call per check that fails, and
// the inputs near its limits. Usage: fuzz_seeds <dir> writes <dir>/<module>/.
#include "fuzz_input.h"
#include "lkhost.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using fuzz_input::writer;
using fuzz_input::fill_any;
using fuzz_input::fill_ramp;
using fuzz_input::fill_ties;
using V = std::vector<double>;

namespace {

// `big` is 2^31 = 2147483648, one more than a signed 32-bit int can hold. The cast to `size_t` has
// to come before the shift, because `1 << 31` on a plain int would not fit its positive range.
const double nan_ = NAN, inf = INFINITY;
const size_t big = size_t(1) << 31;

// The module functions below only append here, and `main` writes files after all of them have run.
// The key becomes the directory name and the position in the vector becomes the file number. The
// map is sorted, so modules are written in name order whatever the order of the calls in `main`.
std::map<std::string, std::vector<writer>> seeds;

// Appends an empty record for `module`, creating its list on first use, and returns it so that the
// caller can chain the inputs on. The reference points into a vector, so the next `seed` call for
// the same module may invalidate it: finish the chain within one statement. `nrhs` is passed on as
// given and not compared here with the number of inputs chained, so keep the two in step when
// editing a seed.
writer& seed(const std::string& module, int nlhs, int nrhs)
{
    seeds[module].emplace_back(nlhs, nrhs);
    return seeds[module].back();
}

void lagsqdist()
{
    const std::string m = "lagsqdist";
    const V five = {1, 2, 4, 7, 11};
    seed(m, 0, 4).dbl(5, 1, five).same(0).dbl(3, 1).dbl(2, 1, {1, 0});
    seed(m, 0, 5).dbl(5, 1, five).same(0).dbl(2, 2).dbl(2, 2, {0, 0, 0, 1}).dbl(1, 1, {2});
    seed(m, 1, 5).dbl(5, 1, five).dbl(5, 1, five).dbl(3, 1).dbl(2, 1, {0, 1}).dbl(1, 1, {2});
    seed(m, 0, 4).dbl(5, 1, five).dbl(2, 1, {1, 2}).dbl(3, 1).dbl(2, 1, {3, 0});
    // The fifth input is 2^30, which fits a signed 32-bit int, while twice that value does not.
    seed(m, 0, 5).dbl(5, 1, five).same(0).dbl(4, 1).dbl(2, 1, {0, 0}).dbl(1, 1, {1073741824.0});
    seed(m, 0, 5).dbl(5, 1, five).same(0).dbl(3, 2, {nan_}).dbl(2, 2, {2.9, -0.5, 0, 1}).dbl(1, 3, {-1, 4, 5});
    seed(m, 0, 5).dbl(5, 1, five).same(0).dbl(2, 1).dbl(2, 1, {0, 0}).dbl(1, 1, {nan_});
    seed(m, 0, 4).dbl(5, 1, five).dbl(5, 1, five).share(0).dbl(2, 1, {0, 0});
    seed(m, 0, 4).dbl(5, 1, five).same(0).same(0).dbl(2, 1, {0, 0});
    seed(m, 0, 4).dbl(5, 1, five).dbl(5, 1, five).dbl(3, 2).dbl(2, 2, {0, 0, nan_, 0});
    // What follows `two32` is the size that would fit: 5 for a signal beside the five samples of
    // the other, and 2 for the rows of the lags in the next seed. A size cut to its low 32 bits
    // would pass for a good one.
    seed(m, 0, 4).reported(fuzz_input::two32 + 5, 1).dbl(5, 1, five).dbl(3, 1).dbl(2, 1, {1, 0});
    seed(m, 0, 4).dbl(5, 1, five).dbl(5, 1, five).dbl(3, 2).reported(2, fuzz_input::two32 + 2);
    seed(m, 0, 5).dbl(5, 1, five).same(0).dbl(3, 1).dbl(2, 1, {1, 0}).reported(big, 1);
    seed(m, 0, 5).dbl(5, 1, five).same(0).dbl(3, 1).dbl(2, 1, {1, 0}).dbl(0, 0);
    seed(m, 0, 4).dbl(5, 1, five).same(0).dbl(3, 1).of_class(lkh_int32, 2, 1, false, {1, 0});
    seed(m, 0, 4).of_class(lkh_single, 5, 1, false, five).same(0).dbl(3, 1).dbl(2, 1, {1, 0});
    // The class is `lkh_double` here too. The `true` flag is what sets this input apart from a
    // plain `dbl`, so a test of the class alone would not tell them apart.
    seed(m, 0, 4).dbl(5, 1, five).of_class(lkh_double, 5, 1, true, five).dbl(3, 1).dbl(2, 1, {1, 0});
    seed(m, 0, 4).dbl(5, 1, five).same(0).sparse(3, 1, 2, {1, 2}).dbl(2, 1, {1, 0});
    seed(m, 0, 3).dbl(5, 1, five).same(0).dbl(3, 1);
    // A squared-difference function over 40 lags of a signal of ties.
    V lags;
    // Each pass appends one column of the 2 by 40 lag matrix, so tau = 3 adds the pair 0, 3 as the
    // fourth column. The cast is needed because a braced list of doubles does not accept an int
    // variable.
    for (int tau = 0; tau < 40; tau++) lags.insert(lags.end(), {0, double(tau)});
    seed(m, 0, 5).dbl(2000, 1, {}, fill_ties | 0x40).same(0).dbl(40, 40).dbl(2, 40, lags).dbl(1, 1, {32});
    // The result has 200 rows and the signals 300 samples, so lag 100 ends exactly on the last
    // sample and lag 99 one before it. The pair of 50.5 adds lags with a fraction.
    seed(m, 0, 4).dbl(300, 1, {}, fill_any | 0x80).dbl(300, 1, {0, 0.5}, fill_ramp).dbl(200, 3)
        .dbl(2, 3, {0, 100, 99, 0, 50.5, 50.5});
    // Partly shared storage: R and LAGS as neighbouring column slices of one
    // matrix, R sharing with a signal, views that end where their storage
    // ends, the fifth input inside R.
    const V zeros6 = {0, 0, 0, 0, 0, 0};
    // The third input starts two elements into its storage and covers elements 2 to 5. The fourth
    // is a view of the same storage from element 0 and covers 0 to 3. Elements 2 and 3 are
    // therefore both the first column of R and the second column of LAGS, and writing R changes
    // lags that may not have been read yet. The signals differ by 39999, then by 79998, whose
    // square is about 6.4e9 and too large for 32 bits.
    seed(m, 0, 4).dbl(10, 1, {1, 1}, fill_ramp).dbl(10, 1, {40000, 40000}, fill_ramp)
        .view_new(2, 2, 2, 2, false, zeros6).view(2, 0, 2, 2);
    // The same overlap with small results: both ramps rise by 1 from 1 and from 4, so samples at
    // equal positions differ by 3 and the square is 9, a modest number to find where a lag was.
    seed(m, 0, 4).dbl(10, 1, {1, 1}, fill_ramp).dbl(10, 1, {4, 1}, fill_ramp)
        .view_new(2, 2, 2, 2, false, zeros6).view(2, 0, 2, 2);
    seed(m, 0, 4).dbl(10, 1, {1, 1}, fill_ramp).same(0).dbl(2, 2).same(2);
    seed(m, 0, 4).dbl(10, 1, {1, 1}, fill_ramp).same(0).view(0, 6, 4, 1, true).dbl(2, 1, {0, 0});
    seed(m, 0, 5).view_new(7, 0, 10, 1, true, {}, fill_any | 0x40).view(0, 3, 8, 1)
        .view_new(1, 0, 3, 2, true).dbl(2, 2, {0, 1, 2, 0}).view(2, 0, 1, 1);
    seed(m, 0, 4).view_new(0, 0, 12, 1, false, {}, fill_ties | 0x44).view(0, 0, 12, 1, true)
        .nd({2, 2, 3}).dbl(2, 6, {0, 0, 0, 1, 1, 0, 2, 2, 0, 6, 6, 0});
    // Large enough for the path taken by results of 2^22 elements and more.
    seed(m, 0, 4).dbl(size_t(1) << 16, 1, {0, 0.5}, fill_ramp).dbl(size_t(1) << 16, 1, {}, fill_ties)
        .dbl(size_t(1) << 16, 64).dbl(2, 64, {0, 0});
    // Exactly 2^16 * 64 = 2^22 elements again, but with signals twice as long as the result has
    // rows. That leaves room for the nonzero lags, which the preceding seed, with 65536 samples
    // for 65536 rows, does not have.
    seed(m, 0, 5).dbl(size_t(1) << 17, 1, {}, fill_any | 0x48).same(0).dbl(size_t(1) << 16, 64)
        .dbl(2, 64, {0, 1, 2, 0, 3, 3}).dbl(1, 1, {1.5});
}

void meanratio()
{
    const std::string m = "meanratio";
    seed(m, 0, 1).dbl(6, 1, {5, 2, 4, 0, -3, 6});
    seed(m, 0, 1).dbl(4, 2, {7, 0, -1, 3, nan_, -0.0, 2, inf});
    seed(m, 1, 1).dbl(1, 5, {1, 2, 3, 4, 5});
    // The two values of 1e308 are finite, but their sum exceeds the largest double (about 1.8e308)
    // and becomes infinite. The NaNs come first, so a result started from the first element would
    // start from NaN.
    seed(m, 0, 1).dbl(5, 1, {nan_, nan_, -0.0, 1e308, 1e308});
    seed(m, 0, 1).dbl(0, 3);
    seed(m, 0, 1).dbl(3, 0);
    seed(m, 0, 2).dbl(3, 1).dbl(3, 1);
    seed(m, 0, 0);
    seed(m, 0, 1).of_class(lkh_int8, 3, 2, false, {1, 2, 3});
    seed(m, 0, 1).of_class(lkh_double, 3, 2, true, {1, 2, 3});
    seed(m, 0, 1).sparse(4, 2, 3, {1, 2, 3});
    seed(m, 0, 1).reported(big, 1);
    seed(m, 0, 1).reported(fuzz_input::two32 + 3, 2);
    seed(m, 0, 1).dbl(1000, 20, {}, fill_any | 0x20);
    seed(m, 0, 1).dbl(500, 3, {}, fill_ties | 0x24);
    seed(m, 0, 1).nd({3, 2, 2}, {5, 2, 4, 0, -3, 6});
    seed(m, 0, 1).view_new(9, 0, 4, 3, true, {}, fill_any | 0x28);
    seed(m, 0, 1).view_new(3, 1, 5, 1, false, {}, fill_ties | 0x2c);
}

// Builds one set of calls for two modules, which differ in the frame and the thresholds passed in.
// `frame` should hold ten samples, as most seeds use it as a 10 by 1 column whose range input runs
// to 10. The literal threshold 0.5 further down means different things for the two frames: six
// samples of the `dippick` frame lie below it, and none of the `dippick2` frame.
void pickers(const std::string& m, const V& frame, const V& ts)
{
    for (double t : ts) seed(m, 1, 3).dbl(10, 1, frame).dbl(1, 2, {1, 10}).dbl(1, 1, {t});
    seed(m, 1, 3).dbl(8, 1, {9, 9, 9, 9, 2, 2, 1, 0}).dbl(2, 1, {1, 8}).dbl(1, 1, {3});
    seed(m, 0, 3).dbl(10, 2, frame).dbl(1, 2, {0, 10}).dbl(1, 1, {100});
    seed(m, 1, 3).dbl(10, 1, frame).dbl(1, 2, {2.9, 7.9}).dbl(1, 1, {0.5});
    // Truncation toward zero makes -0.5 into 0, while the -1 of the next seed stays negative, so
    // the pair sits on either side of the lower limit. The seeds after them go past the tenth row
    // with 11, and reverse the range with 13 before 2.
    seed(m, 1, 3).dbl(10, 1, frame).dbl(1, 2, {-0.5, 4}).dbl(1, 1, {0.5});
    seed(m, 1, 3).dbl(10, 1, frame).dbl(1, 2, {-1, 4}).dbl(1, 1, {0.5});
    seed(m, 1, 3).dbl(10, 1, frame).dbl(1, 2, {0, 11}).dbl(1, 1, {0.5});
    seed(m, 1, 3).dbl(10, 1, frame).dbl(1, 2, {13, 2}).dbl(1, 1, {0.5});
    seed(m, 1, 3).dbl(10, 1, frame).dbl(1, 2, {5, 5}).dbl(1, 1, {0.5});
    seed(m, 1, 3).dbl(10, 1, frame).dbl(1, 2, {nan_, 4}).dbl(1, 1, {0.5});
    seed(m, 1, 3).dbl(10, 1, frame).dbl(1, 2, {1, inf}).dbl(1, 1, {0.5});
    seed(m, 1, 3).dbl(10, 1, frame).dbl(1, 2, {2147483647.0, 2147483647.0}).dbl(1, 1, {0.5});
    seed(m, 1, 3).dbl(10, 1, frame).dbl(1, 2, {1431655766.0, 10}).dbl(1, 1, {0.5});
    seed(m, 1, 3).dbl(10, 1, frame).dbl(1, 2, {1, 10}).dbl(1, 1, {nan_});
    seed(m, 1, 3).dbl(10, 1, {nan_, 1, 2}).dbl(1, 2, {0, 10}).dbl(1, 1, {5});
    seed(m, 1, 3).dbl(0, 3).dbl(1, 2, {0, 0}).dbl(1, 1, {1});
    seed(m, 1, 3).dbl(5, 0).dbl(1, 2, {-1, 0}).dbl(1, 1, {1});
    seed(m, 1, 3).dbl(10, 1, frame).dbl(1, 3, {1, 10, 2}).dbl(1, 1, {1});
    seed(m, 1, 3).dbl(10, 1, frame).dbl(0, 0).dbl(1, 1, {1});
    seed(m, 1, 3).dbl(10, 1, frame).dbl(1, 2, {1, 10}).dbl(1, 2, {1, 2});
    seed(m, 1, 3).dbl(10, 1, frame).of_class(lkh_int32, 1, 2, false, {1, 10}).dbl(1, 1, {1});
    seed(m, 1, 3).dbl(10, 1, frame).dbl(1, 2, {1, 10}).of_class(lkh_logical, 1, 1, false, {1});
    // Three seeds put an oversized report on each input in turn while the other two keep fitting
    // sizes, so a rejection can be traced to the one input.
    seed(m, 1, 3).reported(big, 2).dbl(1, 2, {1, 10}).dbl(1, 1, {1});
    seed(m, 1, 3).dbl(10, 1, frame).reported(1, fuzz_input::two32 + 2).dbl(1, 1, {1});
    seed(m, 1, 3).dbl(10, 1, frame).dbl(1, 2, {1, 10}).reported(fuzz_input::two32 + 1, 1);
    seed(m, 1, 2).dbl(10, 1, frame).dbl(1, 2, {1, 10});
    seed(m, 2, 3).dbl(200, 50, {}, fill_ties | 0x10).dbl(1, 2, {20, 150}).dbl(1, 1, {0.5});
    seed(m, 1, 3).dbl(400, 20, {}, fill_any | 0x14).dbl(2, 1, {4, 400}).dbl(1, 1, {0.25});
    // D at the end of its storage, B and T inside it, D of more dimensions.
    seed(m, 1, 3).view_new(3, 0, 10, 1, true, {0, 10, 0.5, 9, 8, 7, 6, 0.4, 0.3, 0.35, 0.2, 0.25, 0.1})
        .view(0, 0, 1, 2).view(0, 2, 1, 1);
    seed(m, 1, 3).nd({10, 2, 2}, frame).dbl(1, 2, {1, 10}).dbl(1, 1, {0.5});
    // The view covers elements 28 and 29, the last two of the 10 * 3 = 30 in the first input, so
    // the range is read from the samples themselves.
    seed(m, 1, 3).view_new(0, 0, 10, 3, false, {}, fill_ties | 0x18).view(0, 28, 2, 1, true).dbl(1, 1, {0});
}

// Besides ordinary columns, the seeds go through the shapes with fewer than three rows (2, 0 and
// 1) and one with no columns, since three neighbouring values are what the smallest worked
// examples use.
void vertexfit()
{
    const std::string m = "vertexfit";
    seed(m, 2, 1).dbl(3, 1, {3, 1, 2});
    seed(m, 2, 1).dbl(3, 1, {1, 1, 3});
    seed(m, 1, 1).dbl(3, 1, {2, 2, 2});
    // The smallest value, 1, occurs at two neighbouring positions, so the outcome depends on how
    // ties are settled.
    seed(m, 2, 1).dbl(4, 1, {3, 1, 1, 3});
    seed(m, 0, 1).dbl(3, 2, {1, 3, 2, 1, 2, 3});
    seed(m, 2, 1).dbl(5, 2, {nan_, 1, 2, 0, 5, inf, 1, inf, -inf, 3});
    // The step from -1e308 to 1e308 is 2e308, beyond the range of a double, so differences of
    // these finite samples become infinite.
    seed(m, 2, 1).dbl(5, 1, {1e308, -1e308, 1e308, 1e-300, 1e308});
    seed(m, 2, 1).dbl(2, 4);
    seed(m, 2, 1).dbl(0, 4);
    seed(m, 2, 1).dbl(1, 5, {1, 2, 3, 4, 5});
    seed(m, 2, 1).dbl(3, 0);
    seed(m, 3, 1).dbl(3, 1, {3, 1, 2});
    seed(m, 1, 2).dbl(3, 1, {3, 1, 2}).dbl(3, 1, {3, 1, 2});
    seed(m, 1, 1).of_class(lkh_uint16, 3, 1, false, {3, 1, 2});
    seed(m, 1, 1).reported(fuzz_input::two32 + 3, 1);
    seed(m, 2, 1).reported(3, big);
    seed(m, 2, 1).dbl(500, 20, {}, fill_any | 0x30);
    seed(m, 2, 1).dbl(500, 20, {}, fill_ties | 0x34);
    seed(m, 2, 1).view_new(5, 0, 6, 2, true, {}, fill_ties | 0x38);
    seed(m, 2, 1).nd({4, 2, 3}, {3, 1, 1, 3, 0, -1, 2, 5}, fill_ties | 0x3c);
}

void spanlow()
{
    const std::string m = "spanlow";
    seed(m, 1, 2).dbl(1, 5, {5, 3, 4, 1, 2}).dbl(1, 5, {3});
    seed(m, 1, 2).dbl(1, 3, {1, 1, 1}).dbl(1, 3, {3});
    seed(m, 1, 2).dbl(1, 3, {0, 5, 0}).dbl(1, 3, {3});
    seed(m, 1, 2).dbl(1, 4, {4, 3, 2, 1}).dbl(1, 4, {2});
    seed(m, 1, 2).dbl(1, 5, {5, 3, 4, 1, 2}).dbl(1, 5, {0, 1, -3, 0.7, 2.9});
    seed(m, 1, 2).dbl(1, 5, {5, nan_, 4, 1, 2}).dbl(1, 5, {10, 10, nan_, inf, -inf});
    // Values on both edges of a signed 32-bit int: 2147483647 and -2147483648 fit, 2147483648 does
    // not. 4294967296 is 2^32, whose low 32 bits are all zero. A conversion to int is defined in
    // C++ only for values that fit, so the range has to be tested on the double.
    seed(m, 1, 2).dbl(1, 5, {5, 3, 4, 1, 2}).dbl(1, 5, {2147483647.0, -2147483648.0, 2147483648.0, 4294967296.0, -1e300});
    // Here the values are inside the limits but leave little room for arithmetic: 2147483646 + 2
    // no longer fits in 32 bits, nor does 2 * 1073741825. -2147483647.5 truncates to -2147483647,
    // which still fits.
    seed(m, 1, 2).dbl(1, 5, {5, 3, 4, 1, 2}).dbl(1, 5, {2147483646.0, 1073741825.0, -2147483647.5, 1e10, 9});
    seed(m, 0, 2).dbl(1, 5, {5, 3, 4, 1, 2}).dbl(1, 5, {3});
    seed(m, 2, 2).dbl(1, 5, {5, 3, 4, 1, 2}).dbl(1, 5, {3});
    seed(m, 1, 2).dbl(1, 1, {5}).dbl(1, 1, {3});
    seed(m, 1, 2).dbl(5, 1, {5, 3, 4, 1, 2}).dbl(5, 1, {3});
    seed(m, 1, 2).dbl(1, 5, {5, 3, 4, 1, 2}).dbl(1, 6, {3});
    seed(m, 1, 2).dbl(1, 5, {5, 3, 4, 1, 2}).of_class(lkh_double, 1, 5, true, {3});
    seed(m, 1, 2).dbl(1, 5, {5, 3, 4, 1, 2}).of_class(lkh_char, 1, 5, false, {3});
    // Both inputs report the same size, so a test that they match does not reject the call; the
    // size itself has to be tested.
    seed(m, 1, 2).reported(1, big).reported(1, big);
    seed(m, 1, 2).reported(1, fuzz_input::two32 + 5).dbl(1, 5, {3});
    seed(m, 1, 2).dbl(1, 5, {5, 3, 4, 1, 2}).reported(fuzz_input::two32 + 1, 5);
    seed(m, 1, 3).dbl(1, 5, {5, 3, 4, 1, 2}).dbl(1, 5, {3}).dbl(1, 5, {3});
    seed(m, 1, 2).dbl(1, 3000, {}, fill_ties | 0x08).dbl(1, 3000, {1, 1}, fill_ramp);
    seed(m, 1, 2).dbl(1, 2000, {}, fill_any | 0x0c).dbl(1, 2000, {}, fill_any | 0x10);
    // Both inputs lie in one storage of eight values, shifted by one. The first starts at element
    // 2 and reads 5, 3, 4, 1, 2, 0; the second starts at element 1 and reads 9, 5, 3, 4, 1, 2. The
    // next seed has them coincide completely.
    seed(m, 1, 2).view_new(2, 0, 1, 6, true, {9, 9, 5, 3, 4, 1, 2, 0}).view(0, 1, 1, 6);
    seed(m, 1, 2).view_new(0, 0, 1, 40, false, {}, fill_ties | 0x14).view(0, 0, 1, 40);
}

void fracsample()
{
    const std::string m = "fracsample";
    seed(m, 0, 2).dbl(3, 1, {10, 20, 40}).dbl(4, 1, {0.5, 1.25, -1, 2.5});
    seed(m, 0, 2).dbl(3, 1, {10, 20, 40}).dbl(6, 1, {0, 2, 3, -0.5, 1.999, 1.5});
    seed(m, 0, 2).dbl(2, 1, {10, 20}).dbl(3, 1, {1.5, 0.5, -1});
    // 4294967298 is 2^32 + 2, so its low 32 bits read as 2, which would look like a position
    // within three samples. The other values have no 32-bit integer part at all.
    seed(m, 0, 2).dbl(3, 1, {10, 20, 40}).dbl(8, 1, {inf, -inf, nan_, 1e300, -1e300, 2147483648.5, -2147483649.0, 4294967298.0});
    // 2147483646.5 still truncates to an int that fits, but rounding it up or adding 1 brings it
    // to the limit. 9007199254740994 is 2^53 + 2, where neighbouring doubles are 2 apart and
    // adding 1 need not change the value as expected.
    seed(m, 0, 2).dbl(3, 1, {10, 20, 40}).dbl(5, 1, {2147483647.0, 2147483646.5, -2147483648.0, -2147483648.5, 9007199254740994.0});
    seed(m, 1, 2).dbl(3, 1, {10, 20, 40}).dbl(0, 1);
    seed(m, 0, 2).dbl(1, 1, {10}).dbl(2, 1, {0, 1});
    seed(m, 0, 2).dbl(0, 1).dbl(2, 1, {0, 1});
    seed(m, 0, 2).dbl(1, 3, {10, 20, 40}).dbl(2, 1, {0, 1});
    seed(m, 0, 2).dbl(3, 1, {10, 20, 40}).dbl(0, 0);
    seed(m, 0, 2).dbl(3, 1, {10, 20, 40}).dbl(1, 2, {0, 1});
    seed(m, 0, 2).dbl(3, 1, {10, 20, 40}).of_class(lkh_int16, 2, 1, false, {0, 1});
    seed(m, 0, 2).dbl(3, 1, {10, 20, 40}).of_class(lkh_double, 2, 1, true, {0, 1});
    seed(m, 0, 1).dbl(3, 1, {10, 20, 40});
    seed(m, 0, 3).dbl(3, 1, {10, 20, 40}).dbl(2, 1, {0, 1}).dbl(2, 1, {0, 1});
    seed(m, 0, 2).dbl(3, 1, {10, 20, 40}).same(0);
    seed(m, 0, 2).dbl(3, 1, {10, 20, 40}).share(0);
    seed(m, 0, 2).reported(fuzz_input::two32 + 3, 1).dbl(2, 1, {0, 1});
    seed(m, 0, 2).dbl(3, 1, {10, 20, 40}).reported(big, 1);
    seed(m, 0, 2).dbl(1000, 1, {}, fill_any | 0x44).dbl(1000, 1, {}, fill_any | 0x48);
    // The positions climb from -1000 in steps of 0.75 to -1000 + 2999 * 0.75 = 1249.25, so one
    // call crosses both ends of the 1000 samples and meets whole and fractional positions between
    // them.
    seed(m, 0, 2).dbl(1000, 1, {0, 1}, fill_ramp).dbl(3000, 1, {-1000, 0.75}, fill_ramp);
    // IDX and X overlapping in storage: positions written are samples read.
    seed(m, 0, 2).view_new(3, 0, 5, 1, false, {0, 1, 2, 0.5, 3.5, -1, 4, 1.5}).view(0, 3, 5, 1, true);
    // X covers elements 3 to 7 of the storage and IDX elements 0 to 4, so the fourth and fifth
    // positions are also the first two samples. Working through IDX in ascending order replaces
    // those samples while later positions may still need them. The next two seeds vary the
    // distance: IDX begins one element after X, then ten elements before it.
    seed(m, 0, 2).view_new(3, 3, 5, 1, true, {2, 0.25, 1, 7, 3, 1, 9, 4}).view(0, 0, 5, 1);
    seed(m, 0, 2).view_new(0, 0, 40, 1, false, {}, fill_ties | 0x4c).view(0, 1, 39, 1);
    seed(m, 0, 2).view_new(20, 0, 30, 1, true, {}, fill_any | 0x50).view(0, 10, 30, 1);
}

void boxtotal()
{
    const std::string m = "boxtotal";
    const V five = {1, 2, 3, 4, 5};
    // The window sizes surround the column length of 5 and the limits 1 and 0. A fraction matters
    // because 5.5 truncates to 5, which still fits the column, while 6 does not; likewise 1.5
    // becomes 1 and 0.5 becomes 0.
    for (double n : {2.0, 2.5, 5.0, 4.5, 5.5, 6.0, 1.0, 1.5, 0.0, 0.5, -1.0, nan_, -inf, inf, 2147483648.0, 1e300})
        seed(m, 0, 2).dbl(5, 1, five).dbl(1, 1, {n});
    seed(m, 0, 2).dbl(5, 1, {1, 2, nan_, 4, 5}).dbl(1, 1, {2});
    // The infinity in the first column tests running sums: once infinity has been added,
    // subtracting it again gives NaN, not the sum of what remains. In the second column 1e308 +
    // 1e308 overflows although the samples are finite.
    seed(m, 0, 2).dbl(5, 2, {1, inf, 3, 4, 5, -0.0, 1e308, 1e308, -1e308, 1}).dbl(1, 1, {2});
    seed(m, 0, 2).dbl(1, 3, {1, 2, 3}).dbl(1, 1, {2});
    seed(m, 0, 2).dbl(0, 3).dbl(1, 1, {0.5});
    seed(m, 0, 2).dbl(5, 0).dbl(1, 1, {2});
    seed(m, 0, 2).dbl(5, 1, five).dbl(1, 2, {2, 3});
    seed(m, 0, 2).dbl(5, 1, five).dbl(0, 0);
    seed(m, 0, 2).dbl(5, 1, five).of_class(lkh_double, 1, 1, true, {2});
    seed(m, 0, 2).of_class(lkh_int32, 5, 1, false, five).dbl(1, 1, {2});
    seed(m, 0, 2).dbl(5, 1, five).share(0);
    seed(m, 0, 2).dbl(1, 1, {1}).same(0);
    seed(m, 0, 1).dbl(5, 1, five);
    seed(m, 1, 2).dbl(5, 1, five).dbl(1, 1, {2});
    seed(m, 0, 2).reported(big, 1).dbl(1, 1, {2});
    seed(m, 0, 2).reported(fuzz_input::two32 + 5, 1).dbl(1, 1, {2});
    seed(m, 0, 2).dbl(5, 1, five).reported(fuzz_input::two32 + 1, 1);
    seed(m, 0, 2).dbl(50, 10, {}, fill_any | 0x50).dbl(1, 1, {7.5});
    seed(m, 0, 2).dbl(2000, 40, {}, fill_ties | 0x54).dbl(1, 1, {1999.5});
    // N inside X's storage: read before X is written.
    seed(m, 0, 2).view_new(1, 0, 5, 1, false, five).view(0, 1, 1, 1);
    // N is element 0, directly in front of the samples, so it shares their storage without being
    // one of them. In the seed above it, N at element 1 is the first sample itself and would
    // change once X is written.
    seed(m, 0, 2).view_new(1, 0, 5, 1, true, {2.5, 1, 2, 3, 4, 5}).view(0, 0, 1, 1);
    seed(m, 0, 2).nd({5, 2, 2}, five, fill_ramp).dbl(1, 1, {2.5});
    seed(m, 0, 2).view_new(12, 0, 40, 3, true, {}, fill_any | 0x58).dbl(1, 1, {3.5});
}

void multibox()
{
    const std::string m = "multibox";
    const V four = {1, 2, 3, 4};
    seed(m, 1, 2).dbl(4, 1, four).dbl(1, 1, {2});
    seed(m, 1, 4).dbl(4, 1, four).dbl(1, 1, {2}).dbl(1, 1, {1}).dbl(0, 0);
    seed(m, 1, 3).dbl(4, 1, four).dbl(1, 1, {2}).dbl(1, 1, {2});
    seed(m, 1, 4).dbl(4, 1, four).dbl(1, 1, {2}).dbl(1, 1, {2}).of_class(lkh_char, 1, 3, false, {97});
    seed(m, 0, 2).dbl(3, 1, {3, 6, 9}).dbl(1, 1, {3});
    seed(m, 1, 4).dbl(3, 1, {3, 6, 9}).dbl(1, 1, {3}).dbl(1, 1, {1}).same(0);
    // The sizes cover truncation (1.9 becomes 1, 0.999 becomes 0), values that are no number or
    // infinite, and both sides of the 32-bit limit, over columns that hold a NaN and an infinity
    // of their own.
    for (double s : {1.0, 1.9, 2.9, 0.999, 0.5, nan_, inf, -inf, 2147483648.0, 2147483647.0, 1e9, 1e300})
        seed(m, 1, 2).dbl(4, 2, {1, 2, 3, 4, 5, nan_, inf, 8}).dbl(1, 1, {s});
    for (double p : {0.0, 0.5, 1.9, -1.0, nan_, inf, 2147483648.0, 2147483647.0, 1e6})
        seed(m, 1, 3).dbl(2, 1, {1, 2}).dbl(1, 1, {1}).dbl(1, 1, {p});
    // Each input fits an int, but 100000 * 30000 = 3e9 does not fit in 32 bits.
    seed(m, 1, 3).dbl(2, 2, {1, 2, 3, 4}).dbl(1, 1, {100000}).dbl(1, 1, {30000});
    // 46341 is the smallest integer whose square, 2147488281, exceeds 2147483647, so this product
    // is only just too large.
    seed(m, 1, 3).dbl(2, 1, {1, 2}).dbl(1, 1, {46341}).dbl(1, 1, {46341});
    seed(m, 1, 3).dbl(2, 50000, {}, fill_ties).dbl(1, 1, {3}).dbl(1, 1, {1});
    seed(m, 1, 2).dbl(4, 1, four).dbl(1, 2, {2, 3});
    seed(m, 1, 2).dbl(4, 1, four).dbl(0, 1);
    seed(m, 1, 3).dbl(4, 1, four).dbl(1, 1, {2}).dbl(0, 0);
    seed(m, 1, 2).dbl(4, 1, four).of_class(lkh_int32, 1, 1, false, {2});
    seed(m, 1, 3).dbl(4, 1, four).dbl(1, 1, {2}).of_class(lkh_single, 1, 1, false, {2});
    seed(m, 1, 2).dbl(4, 1, four).of_class(lkh_uint8, 8, 1, false, {2, 0, 0, 0, 0, 0, 240, 63});
    seed(m, 1, 2).dbl(1, 5, {1, 2, 3, 4, 5}).dbl(1, 1, {2});
    seed(m, 1, 2).dbl(2, 0).dbl(1, 1, {2});
    seed(m, 1, 2).of_class(lkh_double, 4, 1, true, four).dbl(1, 1, {2});
    seed(m, 2, 2).dbl(4, 1, four).dbl(1, 1, {2});
    seed(m, 1, 1).dbl(4, 1, four);
    seed(m, 1, 5).dbl(4, 1, four).dbl(1, 1, {2}).dbl(1, 1, {2}).dbl(1, 1, {2}).dbl(1, 1, {2});
    seed(m, 1, 2).reported(fuzz_input::two32 + 4, 1).dbl(1, 1, {2});
    seed(m, 1, 2).reported(4, big).dbl(1, 1, {2});
    seed(m, 1, 2).dbl(4, 1, four).reported(big, 1);
    seed(m, 1, 4).dbl(1000, 8, {}, fill_any | 0x60).dbl(1, 1, {32.5}).dbl(1, 1, {4}).dbl(1, 1);
    seed(m, 1, 3).dbl(5000, 2, {}, fill_ties | 0x64).dbl(1, 1, {200}).dbl(1, 1, {3});
    // Size and count are read from the storage of the samples: elements 0 and 1 hold 2 and 3, and
    // the 6 by 2 matrix starts at element 4 with the values 1 to 8.
    seed(m, 1, 3).view_new(4, 0, 6, 2, true, {2, 3, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}).view(0, 0, 1, 1).view(0, 1, 1, 1);
    seed(m, 1, 2).nd({4, 2, 2}, four, fill_ramp).dbl(1, 1, {2});
    // Output and scratch beyond any machine's memory while every size fits.
    seed(m, 1, 3).dbl(100, 1, {}, fill_any).dbl(1, 1, {2}).dbl(1, 1, {2147483448.0});
    seed(m, 1, 3).dbl(2, 1, {1, 2}).dbl(1, 1, {715827882.5}).dbl(1, 1, {1});
}

void framediff()
{
    const std::string m = "framediff";
    const V six = {1, 2, 4, 7, 11, 16};
    // The inputs are signal, frame starts, width and lags. A frame reaches start + width + lag
    // samples into the signal, here at most 2 + 2 + 1 = 5 of 6.
    seed(m, 1, 4).dbl(1, 6, six).dbl(1, 2, {0, 2}).dbl(1, 1, {2}).dbl(2, 1, {0, 1});
    // One lag column serves all frames, as above; with more columns there is one per frame, here
    // two for the two starts. The seed further down with three starts and two columns breaks that
    // rule.
    seed(m, 2, 4).dbl(1, 6, six).dbl(1, 2, {0, 2}).dbl(1, 1, {2}).dbl(2, 2, {1, 2, 1, 1});
    // The reach is 0 + 3 + 3 = 6, exactly the six elements of the signal, here stored as a 2 by 3
    // matrix.
    seed(m, 0, 4).dbl(2, 3, six).dbl(1, 1, {0}).dbl(1, 1, {3}).dbl(1, 1, {3});
    seed(m, 2, 4).dbl(1, 6, six).dbl(0, 0).dbl(1, 1, {2}).dbl(3, 1, {0, 1, 2});
    seed(m, 2, 4).dbl(1, 6, six).dbl(1, 3, {0, 1, 2}).dbl(1, 1, {2}).dbl(0, 1);
    seed(m, 1, 4).dbl(0, 0).dbl(1, 2, {0, 9}).dbl(1, 1, {2}).dbl(0, 2);
    // One array serves as two inputs. As signal and lags it reaches 0 + 1 + 3 = 4 of its 4
    // samples, and as signal and starts 3 + 1 + 0 = 4. In the third seed it fills all three places
    // and reaches 3 + 1 + 3 = 7, which is too far.
    seed(m, 2, 4).dbl(4, 1, {0, 1, 2, 3}).dbl(1, 1, {0}).dbl(1, 1, {1}).same(0);
    seed(m, 2, 4).dbl(4, 1, {0, 1, 2, 3}).same(0).dbl(1, 1, {1}).dbl(1, 1, {0});
    seed(m, 1, 4).dbl(4, 1, {0, 1, 2, 3}).share(0).dbl(1, 1, {1}).share(0);
    // Each check failing.
    seed(m, 1, 3).dbl(1, 6, six).dbl(1, 1, {0}).dbl(1, 1, {2});
    seed(m, 3, 4).dbl(1, 6, six).dbl(1, 1, {0}).dbl(1, 1, {2}).dbl(1, 1, {0});
    seed(m, 1, 4).of_class(lkh_int32, 1, 6, false, six).dbl(1, 1, {0}).dbl(1, 1, {2}).dbl(1, 1, {0});
    seed(m, 1, 4).dbl(1, 6, six).of_class(lkh_double, 1, 1, true, {0}).dbl(1, 1, {2}).dbl(1, 1, {0});
    seed(m, 1, 4).dbl(1, 6, six).dbl(1, 1, {0}).sparse(1, 1, 1, {2}).dbl(1, 1, {0});
    seed(m, 1, 4).dbl(1, 6, six).dbl(1, 1, {0}).dbl(1, 1, {2}).of_class(lkh_char, 1, 1, false, {0});
    seed(m, 1, 4).reported(fuzz_input::two32 + 5, 1).dbl(1, 1, {0}).dbl(1, 1, {2}).dbl(1, 1, {0});
    seed(m, 1, 4).dbl(1, 6, six).reported(1, big).dbl(1, 1, {2}).dbl(1, 1, {0});
    seed(m, 1, 4).dbl(1, 6, six).dbl(1, 1, {0}).dbl(1, 2, {2, 2}).dbl(1, 1, {0});
    for (double w : {0.0, -1.0, 1.5, nan_, inf, 2147483648.0, 2147483647.0})
        seed(m, 1, 4).dbl(1, 6, six).dbl(1, 1, {0}).dbl(1, 1, {w}).dbl(1, 1, {0});
    seed(m, 1, 4).dbl(1, 6, six).dbl(1, 3, {0, 1, 2}).dbl(1, 1, {2}).dbl(2, 2);
    // 20000 starts times 60000 lags make 1.2e9 elements, a count that still fits an int although
    // the bytes for that many doubles do not.
    seed(m, 1, 4).dbl(1, 6, six).dbl(1, 20000, {}).dbl(1, 1, {1}).dbl(60000, 1);
    // Each value is tried once as the second frame's start and once as the last lag of the second
    // frame, where the entries before it are valid. -0.0 compares equal to 0 and is thus a valid
    // value among the bad ones.
    for (double v : {-1.0, 0.5, nan_, -inf, 2147483648.0, -0.0}) {
        seed(m, 1, 4).dbl(1, 6, six).dbl(1, 2, {0, v}).dbl(1, 1, {2}).dbl(2, 1, {0, 1});
        seed(m, 2, 4).dbl(1, 6, six).dbl(1, 2, {0, 2}).dbl(1, 1, {2}).dbl(2, 2, {0, 1, 1, v});
    }
    // The entries are all in order by themselves, but together they reach 2 + 2 + 3 = 7 of 6
    // samples.
    seed(m, 1, 4).dbl(1, 6, six).dbl(1, 2, {0, 2}).dbl(1, 1, {2}).dbl(2, 1, {1, 3});
    // Each value fits an int, but the sum of the three is 6442450941, so the reach has to be
    // computed in a wider type.
    seed(m, 1, 4).dbl(1, 6, six).dbl(1, 1, {2147483647.0}).dbl(1, 1, {2147483647.0}).dbl(1, 1, {2147483647.0});
    // Frames of a long signal: consecutive lags shared, and runs per frame.
    V lags;
    for (int t = 0; t < 40; t++) lags.push_back(20 + t);
    // The last frame starts at 49 * 100 = 4900 and reaches 4900 + 300 + 59 = 5259, inside the 6000
    // samples. Keep that sum within the signal when changing a number here, or the seed no longer
    // gets past the range check. The next one reaches 29 * 90 + 200 + 219 = 3029 of 4000.
    seed(m, 2, 4).dbl(6000, 1, {}, fill_any | 0x44).dbl(1, 50, {0, 100}, fill_ramp).dbl(1, 1, {300}).dbl(40, 1, lags);
    seed(m, 1, 4).dbl(4000, 1, {}, fill_ties | 0x48).dbl(1, 30, {0, 90}, fill_ramp).dbl(1, 1, {200})
        .dbl(7, 30, {10, 1}, fill_ramp);
}

void framepath()
{
    const std::string m = "framepath";
    seed(m, 2, 5).dbl(2, 2, {1, 0, 1, 0.8}).dbl(2, 2, {0, 1, 1, 1}).dbl(1, 2, {0, 0}).dbl(1, 1, {1}).dbl(1, 1, {0.5});
    seed(m, 2, 5).dbl(2, 3, {1, 0.5, 0.5, 0.9, 1, 0.5}).dbl(2, 3, {0, 1, 0, 1, 0, 1}).dbl(3, 1, {0, 0, 0})
        .dbl(1, 1, {0.1}).dbl(1, 1, {10});
    // The NaN in the second matrix sits at the same place as the -inf in the first. A later seed
    // puts a NaN beside the finite 2 instead, so the two differ in whether the entry is in use.
    seed(m, 1, 5).dbl(1, 3, {1, -inf, 1}).dbl(1, 3, {0, nan_, 0}).dbl(1, 3, {0.5}).dbl(1, 1, {1}).dbl(1, 1, {0.5});
    seed(m, 2, 5).dbl(0, 3).dbl(0, 3).dbl(1, 3, {1, 2, 3}).dbl(1, 1, {1}).dbl(1, 1, {1});
    seed(m, 2, 5).dbl(2, 0).dbl(2, 0).dbl(0, 0).dbl(1, 1, {1}).dbl(1, 1, {1});
    seed(m, 0, 5).dbl(2, 2).same(0).dbl(1, 2).dbl(1, 1).same(3);
    // Each check failing.
    seed(m, 1, 4).dbl(2, 2).dbl(2, 2).dbl(1, 2).dbl(1, 1);
    seed(m, 3, 5).dbl(2, 2).dbl(2, 2).dbl(1, 2).dbl(1, 1).dbl(1, 1);
    seed(m, 1, 5).of_class(lkh_int8, 2, 2, false).dbl(2, 2).dbl(1, 2).dbl(1, 1).dbl(1, 1);
    seed(m, 1, 5).dbl(2, 2).of_class(lkh_double, 2, 2, true).dbl(1, 2).dbl(1, 1).dbl(1, 1);
    seed(m, 1, 5).dbl(2, 2).dbl(2, 2).sparse(1, 2, 1).dbl(1, 1).dbl(1, 1);
    seed(m, 1, 5).dbl(2, 2).dbl(2, 2).dbl(1, 2).of_class(lkh_char, 1, 1, false).dbl(1, 1);
    seed(m, 1, 5).dbl(2, 2).dbl(2, 2).dbl(1, 2).dbl(1, 1).of_class(lkh_logical, 1, 1, false);
    seed(m, 1, 5).reported(big, 2).dbl(2, 2).dbl(1, 2).dbl(1, 1).dbl(1, 1);
    seed(m, 1, 5).reported(1, size_t(1) << 30).dbl(2, 2).dbl(1, 2).dbl(1, 1).dbl(1, 1);
    // Both matrices hold six elements, so a comparison of element counts would accept them; rows
    // and columns have to be compared separately. The next seed does the same with a 2 by 2 matrix
    // where four values in a vector are expected.
    seed(m, 1, 5).dbl(2, 3).dbl(3, 2).dbl(1, 3).dbl(1, 1).dbl(1, 1);
    seed(m, 1, 5).dbl(1, 4).dbl(1, 4).dbl(2, 2).dbl(1, 1).dbl(1, 1);
    for (double x : {-1.0, nan_, inf, -0.0})
        seed(m, 1, 5).dbl(2, 2).dbl(2, 2).dbl(1, 2).dbl(1, 1, {x}).dbl(1, 1, {x});
    seed(m, 1, 5).dbl(2, 2).dbl(2, 2).dbl(1, 2).dbl(1, 2).dbl(1, 1);
    seed(m, 1, 5).dbl(2, 2, {1, nan_}).dbl(2, 2).dbl(1, 2).dbl(1, 1).dbl(1, 1);
    seed(m, 1, 5).dbl(2, 2, {1, inf}).dbl(2, 2).dbl(1, 2).dbl(1, 1).dbl(1, 1);
    seed(m, 1, 5).dbl(2, 2, {1, 2}).dbl(2, 2, {0, nan_}).dbl(1, 2).dbl(1, 1).dbl(1, 1);
    seed(m, 1, 5).dbl(2, 2, {1, 2}).dbl(2, 2).dbl(1, 2, {0, -inf}).dbl(1, 1).dbl(1, 1);
    // Many frames of candidates with ties and gaps.
    seed(m, 2, 5).dbl(8, 2000, {}, fill_ties | 0x4c).dbl(8, 2000, {}, fill_ties | 0x50).dbl(1, 2000, {}, fill_ties)
        .dbl(1, 1, {0.5}).dbl(1, 1, {2});
    seed(m, 2, 5).dbl(5, 300, {-inf, 1, 2, -inf, 0.5}).dbl(5, 300, {}, fill_any | 0x58).dbl(300, 1, {0.25})
        .dbl(1, 1, {3}).dbl(1, 1, {0});
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
        return 2;
    }
    lagsqdist();
    meanratio();
    pickers("dippick", {9, 8, 7, 6, 0.4, 0.3, 0.35, 0.2, 0.25, 0.1}, {1, 0.5, 0.1});
    pickers("dippick2", {90, 80, 70, 60, 4, 3, 3.5, 2, 2.5, 1}, {2.5, 1.5, 0, 100, -1});
    vertexfit();
    spanlow();
    fracsample();
    boxtotal();
    multibox();
    framediff();
    framepath();
    namespace fs = std::filesystem;
    // Each module's directory is deleted with all its contents before it is written again, so a
    // shorter list leaves no old seeds behind. Inputs that were added to it by other means are
    // lost too; other entries in the corpus directory stay. These calls throw on failure, and
    // nothing here catches it.
    for (const auto& [module, list] : seeds) {
        fs::path dir = fs::path(argv[1]) / module;
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (size_t i = 0; i < list.size(); i++) {
            char name[32];
            // The number is the seed's position in its list, so a seed inserted in the middle
            // renames those after it. 32 bytes are enough even for the longest `size_t`.
            std::snprintf(name, sizeof name, "seed-%03zu", i);
            FILE* f = std::fopen((dir / name).c_str(), "wb");
            // A file that could not be opened is caught first, so `fwrite` never gets a null
            // pointer. A short write counts as failure as well, and the files written up to then
            // remain.
            if (!f || std::fwrite(list[i].bytes.data(), 1, list[i].bytes.size(), f) != list[i].bytes.size()) {
                std::perror((dir / name).c_str());
                return 1;
            }
            std::fclose(f);
        }
        std::printf("%s: %zu seeds\n", module.c_str(), list.size());
    }
    return 0;
}
