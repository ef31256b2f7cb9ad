/* The stand-in host's matrix library (libmx): the part of the host's matrix
   interface that lagkit modules call, with the host API's C signatures. */
#ifndef LAGKIT_HOST_MATRIX_H
#define LAGKIT_HOST_MATRIX_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

typedef struct mxArray_tag mxArray;

/* The Windows and Intel Mac hosts export the creation call as
   mxCreateDoubleMatrix_700; module files built for them import that name. */
#if defined(_WIN32) || (defined(__APPLE__) && (defined(__i386__) || defined(__x86_64__)))
#define mxCreateDoubleMatrix mxCreateDoubleMatrix_700
#endif

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

/* Row and column counts, as the host holds them. */
size_t mxGetM(const mxArray* a);
size_t mxGetN(const mxArray* a);

/* First byte of the array's own data (the real part of a complex array, the
   values of a sparse one); NULL when the array holds no elements. */
double* mxGetPr(const mxArray* a);

/* Classes as the host numbers them. */
typedef enum {
    mxUNKNOWN_CLASS = 0, mxCELL_CLASS, mxSTRUCT_CLASS, mxLOGICAL_CLASS, mxCHAR_CLASS, mxVOID_CLASS,
    mxDOUBLE_CLASS, mxSINGLE_CLASS, mxINT8_CLASS, mxUINT8_CLASS, mxINT16_CLASS, mxUINT16_CLASS,
    mxINT32_CLASS, mxUINT32_CLASS, mxINT64_CLASS, mxUINT64_CLASS, mxFUNCTION_CLASS
} mxClassID;

/* The array's class, as an ID and as its name ("double", "char", ...). */
mxClassID mxGetClassID(const mxArray* a);
const char* mxGetClassName(const mxArray* a);

/* First byte of the array's data, of any class (as mxGetPr). */
void* mxGetData(const mxArray* a);

/* Dimensions: at least 2; dims[0] rows, then the rest. */
size_t mxGetNumberOfDimensions(const mxArray* a);
const size_t* mxGetDimensions(const mxArray* a);

bool mxIsChar(const mxArray* a);

/* The text of a char array into buf (at most len - 1 characters and a
   terminating 0); 1 when it did not fit or a is not char, else 0. */
int mxGetString(const mxArray* a, char* buf, size_t len);

bool mxIsNumeric(const mxArray* a);
bool mxIsComplex(const mxArray* a);
bool mxIsSparse(const mxArray* a);
bool mxIsDouble(const mxArray* a);

/* A new zero-filled m-by-n double matrix; the host owns it. Never NULL: a
   request the host cannot meet ends the call with an error. */
mxArray* mxCreateDoubleMatrix(size_t m, size_t n, mxComplexity flag);

/* A zero-filled block of n elements of size bytes, released by the host when
   the call ends. Never NULL, as above. */
void* mxCalloc(size_t n, size_t size);

#ifdef __cplusplus
}
#endif

#endif
