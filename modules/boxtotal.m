% BOXTOTAL  Forward running sums down each column, in place.
%
%   boxtotal(X, N)
%
%   X  real double M-by-Q matrix, one series per column, overwritten IN PLACE.
%   N  window length in rows: a real double scalar, at least 1, which need not
%      be a whole number; X needs at least ceil(N) rows.
%
%   With k = floor(N) and f = N - k, rows 1 .. M-k+1 of each column become
%     X(i, c) + X(i+1, c) + ... + X(i+k-2, c) + (1 + f) * X(i+k-1, c)
%   (the fraction of N weights the last element of the window); the last
%   k-1 rows keep their values. The sum runs down the column, updated as it
%   goes, so a NaN makes every later row of that column NaN.
%   Nothing is returned.
%
%   X is changed in place, and so is every variable that shares storage
%   with it: copy it with X * 1 first if you need the original.
%
%   Octave shares storage more than it shows, and the write reaches every
%   value that shares it: a column slice M(:, k) or rows M(a:b, k) change
%   M; x(:), reshape(x, ...), +x, double(x) and [x] change x; an argument
%   written inside a function changes the caller's variable; copies of a
%   struct field or cell element change together; and a matrix literal such as [1; 2; 3] in
%   a function, script or loop is changed for its next run. A range (1:5)
%   or a diagonal matrix (eye(4), also eye(4) * 1) is not changed at all:
%   the result goes to a temporary and is lost. X = X * 1 gives a
%   private copy (and makes a range a matrix); use full(eye(n)) for eye.
%   Asking for a result, y = boxtotal(X, N), fails before anything is written.
%   More in docs/in-place.md.
%
%   Example:
%     x = [1; 2; 3; 4; 5];
%     boxtotal(x, 2);     % x is now [3; 5; 7; 9; 5]
%     y = [1; 2; 3; 4; 5];
%     boxtotal(y, 2.5);   % y is now [4; 6.5; 9; 11.5; 5]: row 1 is 1 + 1.5*2
%
%   See also multibox, lagsqdist, lagkit.
