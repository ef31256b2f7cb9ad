// The benchmark suite: each kernel's module file, called through the stand-in
// host, beside the plain reference loop that the differential tests use, and
// the machine limits they are measured against. A kernel is added by one file
// in bench/kernels/ that calls add_kernel for each of its sizes.
#ifndef LAGKIT_BENCH_H
#define LAGKIT_BENCH_H

#include "harness.h"

#include <functional>
#include <string>
#include <vector>

namespace bench {

// The arrays of one call: owned arrays and the handles passed, in order.
struct Inputs {
    std::vector<harness::Array> arrays;
    std::vector<const mxArray*> in;

    Inputs& add(harness::Array a);
    Inputs& again(size_t i);                 // input i passed once more
    double* pr(size_t i) const;              // data of input i
    size_t m(size_t i) const;                // rows of input i
    size_t n(size_t i) const;                // columns of input i
};

// One size of one kernel. Throughput is work / time, so work is counted in
// the unit's own quantity: terms or elements for "/ns" units, bytes for GB/s.
struct KernelCase {
    std::string kernel;  // module name, e.g. "lagsqdist"
    std::string size;    // what is measured, e.g. "N=32, R 1378x882"
    double work;         // per call, in the unit's quantity
    std::string unit;    // "terms/ns", "elements/ns", "GB/s"
    std::string limit;   // name of the limit that binds the kernel
    std::function<Inputs()> make;
    std::function<void(Inputs&)> reference;   // plain loop on the same inputs
    std::function<void(Inputs&)> before = {}; // untimed, before every call (in-place inputs)
    int nlhs = 1;                             // outputs asked of the module (0 for in-place ones)
};

// A `before` for a module that changes input i in place: it puts back, before
// every call, the values that input held when it was made (the first time it
// runs it keeps them), so that each call starts from the same values.
std::function<void(Inputs&)> restore_input(size_t i);

void add_kernel(KernelCase c);

// A machine limit: run() does `work` units of the operation it names.
struct LimitCase {
    std::string name;    // e.g. "(x-y)^2 AVX2 broadcast"
    std::string size;
    double work;
    std::string unit;
    std::function<std::function<void()>()> make; // returns the timed body
};

void add_limit(LimitCase c);

// Signal of n samples: a few mixed sines, as audio would look.
std::vector<double> audio(size_t n);

} // namespace bench

#endif
