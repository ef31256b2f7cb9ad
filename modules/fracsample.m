% FRACSAMPLE  Sample a series at fractional positions, in place.
%
%   fracsample(X, IDX)
%
%   X    real double M-by-1 column of samples, M >= 2; X(k+1) is the sample
%        at the 0-based position k. X is not changed.
%   IDX  real double K-by-1 column of 0-based positions, fractional or whole,
%        inside or outside 0 .. M-1 (K may be 0). Overwritten IN PLACE.
%
%   Each position p in IDX is replaced by the value of X there: linear
%   interpolation between the two samples around p, and beyond either end
%   the line through the first two (or the last two) samples, continued.
%   A NaN position gives NaN. Nothing is returned.
%
%   IDX is changed in place, and so is every variable that shares storage
%   with it: make IDX afresh (or copy it with IDX * 1) before the call.
%
%   Octave shares storage more than it shows, and the write reaches every
%   value that shares it: a column slice M(:, k) or rows M(a:b, k) change
%   M; x(:), reshape(x, ...), +x, double(x) and [x] change x; an argument
%   written inside a function changes the caller's variable; copies of a
%   struct field or cell element change together; and a matrix literal such as [1; 2; 3] in
%   a function, script or loop is changed for its next run. A range (1:5)
%   or a diagonal matrix (eye(4), also eye(4) * 1) is not changed at all:
%   the result goes to a temporary and is lost. IDX = IDX * 1 gives a
%   private copy (and makes a range a matrix); use full(eye(n)) for eye.
%   Asking for a result, y = fracsample(X, IDX), fails before anything is written.
%   More in docs/in-place.md.
%
%   Example:
%     p = [0.5; 1.25; -1; 2.5];
%     fracsample([10; 20; 40], p);
%     % p is now [15; 25; 0; 50]
%
%   See also vertexfit, lagkit.
