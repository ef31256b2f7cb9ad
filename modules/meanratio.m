% MEANRATIO  Cumulative-mean normalisation of every column, in place.
%
%   meanratio(X)
%
%   X  a real double M-by-N matrix, not empty; overwritten IN PLACE.
%
%   Each column is normalised on its own. Row 1 becomes 1 (its old value is
%   never read). Below it, with c = the value where it is positive and 0
%   otherwise (negative values, -0 and NaN count as 0), and S(j) = the sum of
%   c over rows 2 .. j:
%     X(j) = c(j) / (S(j) / (j-1))   where S(j) > 0,
%     X(j) = 1                       while S(j) is 0.
%   That is, each value divided by the mean of the values from row 2 down to
%   it: below 1 where the value is below that running mean. Nothing is
%   returned.
%
%   X is changed in place, and so is every variable that shares storage
%   with it: copy it with X * 1 first to keep the original.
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
%   Asking for a result, y = meanratio(X), fails before anything is written.
%   More in docs/in-place.md.
%
%   Example:
%     x = [5; 2; 4; 0; -3; 6];
%     meanratio(x);          % x is now [1; 1; 4/3; 0; 0; 2.5]
%
%   See also lagsqdist, dippick, dippick2, lagkit.
