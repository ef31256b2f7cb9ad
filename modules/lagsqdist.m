% LAGSQDIST  Block sums of squared differences between two signals at lag pairs.
%
%   lagsqdist(X, Y, R, LAGS)
%   lagsqdist(X, Y, R, LAGS, N)
%
%   X, Y  signals: real double column vectors (Y may be X itself).
%   R     result: a real double MR-by-NR matrix, overwritten IN PLACE.
%   LAGS  2-by-NR real double matrix of 0-based offsets: row 1 into X,
%         row 2 into Y, one column per column of R.
%   N     block length (default 1); its first element is used, truncated.
%
%   Every element of R is overwritten:
%     R(j+1, i+1) = sum over k = 0..N-1 of
%                   (X(xl + N*j + k + 1) - Y(yl + N*j + k + 1))^2
%   where (xl, yl) = LAGS(:, i+1). With N <= 0 every element becomes 0.
%   Nothing is returned. Both signals must hold max(LAGS) + N*MR samples;
%   otherwise the values involved are printed and an error is raised.
%
%   R is changed in place, and so is every variable that shares storage
%   with it: make R with zeros(...) (or copy it with R * 1) before the call.
%
%   Octave shares storage more than it shows, and the write reaches every
%   value that shares it: a column slice M(:, k) or rows M(a:b, k) change
%   M; x(:), reshape(x, ...), +x, double(x) and [x] change x; an argument
%   written inside a function changes the caller's variable; copies of a
%   struct field or cell element change together; and a matrix literal such as [1; 2; 3] in
%   a function, script or loop is changed for its next run. A range (1:5)
%   or a diagonal matrix (eye(4), also eye(4) * 1) is not changed at all:
%   the result goes to a temporary and is lost. R = R * 1 gives a
%   private copy (and makes a range a matrix); use full(eye(n)) for eye.
%   Asking for a result, y = lagsqdist(...), fails before anything is
%   written, and so does an R that shares storage with X, Y or LAGS.
%   More in docs/in-place.md.
%
%   Example:
%     X = [1; 2; 4; 7; 11];
%     R = zeros(3, 1);
%     lagsqdist(X, X, R, [1; 0]);   % R is now [1; 4; 9]
%
%   See also boxtotal, meanratio, lagkit_track, lagkit.
