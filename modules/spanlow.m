% SPANLOW  Position of the lowest value within a window around each element.
%
%   P = spanlow(X, INTERVAL)
%
%   X         real double 1-by-N row vector, N >= 2.
%   INTERVAL  real double 1-by-N row vector of window widths, one per element
%             of X, truncated toward zero to whole numbers.
%   P         1-by-N row of 1-based positions into X. X and INTERVAL are not
%             changed. Exactly one output must be requested.
%
%   The window of element i with width w covers fix(w/2) elements before i
%   and w - fix(w/2) - 1 after it (an even width reaches one further back);
%   it is cut at both ends of X without shifting. P(i) is the first position
%   in the window holding a value strictly below X(i), the lowest such, or i
%   itself when there is none: X(i) wins ties, NaN is never chosen, and a
%   width below 2 (or NaN, or infinite) gives i.
%
%   Windows of 64 elements or more are answered from a table over blocks of
%   16 elements, so the time does not grow with the width; the table is one
%   scratch block from mxCalloc of (N/16)*(1+floor(log2(N/16))) 32-bit
%   entries, released by the host when the call ends.
%
%   Example:
%     p = spanlow([5 3 4 1 2], 3 * ones(1, 5))
%     % p = [2 2 4 4 4]
%
%   See also lagkit_track, lagkit.
