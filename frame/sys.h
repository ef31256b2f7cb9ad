/* What the modules and the compiled tracker share that needs no host: the
   vector-path macros, the processor and memory questions, and the thread
   helper. Nothing here includes a host header, so core/ may use it too. */
#ifndef LAGKIT_SYS_H
#define LAGKIT_SYS_H

#include <stddef.h>
#include <stdint.h>

/* The vector paths, chosen at run time (have_avx2), are built with GCC or
   Clang on x86: LAGKIT_X86_SIMD where any vector path is built,
   LAGKIT_X86_AVX2 where the AVX2 paths are. The tests also build every
   module with LAGKIT_NO_SIMD (plain loops only) and LAGKIT_NO_AVX2 (no AVX2
   path) to check each path on one machine. LAGKIT_AVX2 marks a function
   compiled for AVX2 (called only where have_avx2() says so); LAGKIT_INLINE
   a small function that must be inlined into its callers, in every build
   (a vector helper whose arguments would otherwise go through memory). */
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__)) && \
    !defined(LAGKIT_NO_SIMD)
#define LAGKIT_X86_SIMD 1
#ifndef LAGKIT_NO_AVX2
#define LAGKIT_X86_AVX2 1
#define LAGKIT_AVX2 __attribute__((target("avx2")))
#endif
#endif
#if defined(__GNUC__) || defined(__clang__)
#define LAGKIT_INLINE inline __attribute__((always_inline))
#else
#define LAGKIT_INLINE inline
#endif

/* True when this processor and its operating system run AVX2 code, and the
   file was built with its AVX2 paths (false for LAGKIT_NO_AVX2 or
   LAGKIT_NO_SIMD builds). */
bool have_avx2(void);

/* The most bytes a call can hope to have at once: the machine's physical
   memory, or the process's address-space limit where that is lower, and
   never more than a pointer of this build can address. UINT64_MAX when the
   system says neither. Asked afresh at every call (nothing is kept). */
uint64_t memory_limit(void);

/* Threads for a large piece of work: LAGKIT_THREADS when it holds a count
   from 1 to 256, otherwise one per processor this process may run on (on
   Linux its affinity mask, so that a process confined to one core starts no
   threads), at most 256. */
int32_t thread_count(void);

/* Calls work(ctx, i0, i1) over consecutive blocks [i0, i1) of `block` items
   that together cover [0, n), on up to `threads` threads, the caller's among
   them; each thread takes the next block as it comes free, so a thread that
   the system delays holds up no one. Every block is worked the same way
   whichever thread takes it: results that depend only on the items do not
   depend on the thread count. A thread that cannot be started leaves its
   share to the others. All threads are joined before it returns; work must
   not throw. */
void share_work(int64_t n, int64_t block, int32_t threads, void (*work)(void* ctx, int64_t i0, int64_t i1),
                void* ctx);

#endif
