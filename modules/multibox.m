% MULTIBOX  Series smoothed by several successive running means.
%
%   Y = multibox(X, SMOOTH)
%   Y = multibox(X, SMOOTH, NPASSES)
%   Y = multibox(X, SMOOTH, NPASSES, TRIM)
%
%   X        real double M-by-Q matrix, M >= 2, one series per column; not
%            changed.
%   SMOOTH   window length in samples, a real double scalar >= 1, truncated
%            to a whole number s (2.9 acts as 2, also as the divisor).
%   NPASSES  number of passes p, a real double scalar, truncated, >= 1
%            (default 1).
%   TRIM     any value at all (even []): its presence selects the trimmed form.
%
%   Each pass replaces every sample by the mean of the s samples ending at
%   it, over the series extended by zeros at both ends, and so lengthens
%   the series by s-1. Y holds the whole lengthened series, M + p*(s-1)
%   rows (the columns of X convolved p times with ones(s,1)/s), or, with
%   TRIM, the M rows starting floor(p*(s-1)/2) rows in, centred on X's rows.
%
%   Example:
%     multibox([1; 2; 3; 4], 2, 2)'       % 0.25 1 2 3 2.75 1
%     multibox([1; 2; 3; 4], 2, 2, [])'   % 1 2 3 2.75
%
%   See also boxtotal, lagkit.
