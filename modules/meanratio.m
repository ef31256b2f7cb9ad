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
%   Example:
%     x = [5; 2; 4; 0; -3; 6];
%     meanratio(x);          % x is now [1; 1; 4/3; 0; 0; 2.5]
%
%   See also lagsqdist, dippick, dippick2, lagkit.
