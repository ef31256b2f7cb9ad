/* The stand-in host's own side: what the test harness uses to build arrays,
   run a call the way a host does and see what the call left behind. Modules
   never include this header. */
#ifndef LAGKIT_HOST_LKHOST_H
#define LAGKIT_HOST_LKHOST_H

#include <stddef.h>
#include "matrix.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    lkh_double, lkh_single, lkh_int8, lkh_uint8, lkh_int16, lkh_uint16,
    lkh_int32, lkh_uint32, lkh_int64, lkh_uint64, lkh_logical, lkh_char
} lkh_class;

/* A full m-by-n array of class cls, zero-filled, data of exactly m*n elements
   of the class's size (and as much again for the imaginary part). NULL when
   the size cannot be allocated. Owned by the caller: lkh_destroy. */
mxArray* lkh_create(lkh_class cls, size_t m, size_t n, int is_complex);

/* The same for an array of ndims dimensions (ndims >= 1): as a host does, it
   reports dims[0] rows and the product of dims[1..ndims-1] as its column
   count (1 when ndims is 1). NULL when the product does not fit. */
mxArray* lkh_create_nd(lkh_class cls, size_t ndims, const size_t* dims, int is_complex);

/* A sparse double m-by-n array holding nnz values (all in the first column's
   rows 0..nnz-1, nnz <= m), zero-filled. */
mxArray* lkh_create_sparse(size_t m, size_t n, size_t nnz, int is_complex);

/* An array that reports m-by-n (2^31 or more, typically) but holds no data:
   mxGetPr gives NULL. */
mxArray* lkh_create_reported(lkh_class cls, size_t m, size_t n, int is_complex);

/* A second handle on a's data buffer: writes through one show in the other. */
mxArray* lkh_share(const mxArray* a);

/* A real m-by-n handle of a's class on a's data from element `offset` on
   (m*n elements, which must lie inside a's data): two views can overlap in
   part. NULL for a complex or sparse a, or a range outside its data. A view
   with no elements holds no data. */
mxArray* lkh_view(const mxArray* a, size_t offset, size_t m, size_t n);

/* Releases a handle made by the harness or handed back by a call. */
void lkh_destroy(mxArray* a);

void* lkh_real(const mxArray* a);
void* lkh_imag(const mxArray* a);
size_t lkh_data_bytes(const mxArray* a); /* bytes of the real part */
lkh_class lkh_class_of(const mxArray* a);
size_t lkh_class_size(lkh_class cls);     /* bytes of one element */

/* How often each type predicate was asked since the last reset. */
typedef struct { long numeric, complex, sparse, dbl; } lkh_predicate_counts;
void lkh_get_predicate_counts(lkh_predicate_counts* c);
void lkh_reset_predicate_counts(void);

/* Largest single request (bytes) mxCalloc or mxCreateDoubleMatrix meets;
   larger ones end the call with the out-of-memory error. */
void lkh_set_alloc_limit(size_t bytes);
size_t lkh_get_alloc_limit(void);

/* Test-only: when on, matrices made by mxCreateDoubleMatrix start filled with
   lkh_sentinel_bits instead of zeros, so unwritten output elements show. */
void lkh_set_output_sentinel(int on);
extern const unsigned long long lkh_sentinel_bits;

/* Echo mexPrintf text to stdout as well as recording it (off by default). */
void lkh_set_echo(int on);

typedef struct {
    int failed;               /* the call ended through an error */
    int matrices_created;     /* by mxCreateDoubleMatrix during the call */
    int matrices_returned;    /* stored in an output slot and handed back */
    int matrices_released;    /* released by the host at the end of the call */
    int blocks_allocated;     /* mxCalloc blocks */
    int blocks_released;
    int foreign_slots;        /* slots holding something the call did not create */
} lkh_call_report;

typedef void (*lkh_entry)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

/* Runs one call as the host does: plhs has max(nlhs, 1) slots, all NULL on
   entry. On return the slots hold the matrices handed back (all NULL after an
   error); everything else the call created or allocated has been released.
   Returns 0 on success, 1 when the call raised an error. */
int lkh_invoke(lkh_entry fn, int nlhs, mxArray* plhs[], int nrhs,
               const mxArray* prhs[], lkh_call_report* report);

/* The error text, its identifier ("" when raised without one) and the
   printed text of the last lkh_invoke. */
const char* lkh_last_error(void);
const char* lkh_last_error_id(void);
const char* lkh_last_printed(void);

/* Used by libmex, not by the harness: end the running call with error text
   msg (never returns), and add text to what the call printed. */
void lkh_raise(const char* msg);
void lkh_raise_id(const char* id, const char* msg);
void lkh_append_printed(const char* text, size_t len);

#ifdef __cplusplus
}
#endif

#endif
