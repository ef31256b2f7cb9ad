// A module file that exercises the stand-in host itself: what it does is
// chosen by the first element of its first input.
//   0: create two matrices (the first stored in slot 1), take two blocks, print
//   1: as 0, then raise an error
//   2: ask mxCalloc for more than the host can give
//   3: ask mxCreateDoubleMatrix for more than the host can give
//   4: store every input handle it got in the output slots it has
#include "mex.h"

#include <stdint.h>

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    int mode = nrhs > 0 && mxGetPr(prhs[0]) ? static_cast<int>(mxGetPr(prhs[0])[0]) : 0;
    switch (mode) {
    case 0:
    case 1: {
        plhs[0] = mxCreateDoubleMatrix(2, 3, mxREAL);
        mxCreateDoubleMatrix(4, 1, mxREAL);
        double* a = static_cast<double*>(mxCalloc(5, 8));
        double* b = static_cast<double*>(mxCalloc(0, 8));
        mexPrintf("probe %d %s %g\n", nlhs, "ok", a[4] + (b ? 1.0 : 0.0));
        if (mode == 1) mexErrMsgTxt("PROBE: failed on purpose");
        return;
    }
    case 2:
        mxCalloc(SIZE_MAX / 4, 8);
        mexPrintf("not reached\n");
        return;
    case 3:
        plhs[0] = mxCreateDoubleMatrix(SIZE_MAX / 2, SIZE_MAX / 2, mxREAL);
        mexPrintf("not reached\n");
        return;
    default:
        for (int i = 0; i < (nlhs > 0 ? nlhs : 1) && i < nrhs; i++)
            plhs[i] = const_cast<mxArray*>(prhs[i]);
        return;
    }
}
