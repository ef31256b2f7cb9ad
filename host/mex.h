/* The stand-in host's extension library (libmex): error and print calls and
   the form of the entry point that every module exports. */
#ifndef LAGKIT_HOST_MEX_H
#define LAGKIT_HOST_MEX_H

#include "matrix.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Raises the call's error with text msg and ends the call: control goes back
   to the host and never returns here. Declared without "noreturn", as other
   hosts do, so callers put a return after it. */
void mexErrMsgTxt(const char* msg);

/* The same with an identifier ("component:mnemonic"), the text formatted
   printf-style from fmt. */
void mexErrMsgIdAndTxt(const char* id, const char* fmt, ...);

/* printf-style text to the host console; returns the number of characters. */
int mexPrintf(const char* fmt, ...);

/* Exported by every module; called once per invocation. */
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

#ifdef __cplusplus
}
#endif

#endif
