% DIPPICK  Per column, the row of the first dip below an absolute threshold.
%
%   P = dippick(D, B, T)
%
%   D  a real double M-by-N difference function: one column per frame, row
%      r+1 holding lag r.
%   B  bounds [L U], two elements: 0-based rows L .. U-1 are examined
%      (U is an exclusive end). Both are truncated toward zero to 32-bit
%      integers; NaN, +-Inf and values that truncate to outside
%      -2^31 .. 2^31-1 become -2147483648. L >= 0 and U <= M are required, otherwise "L U" is
%      printed and an error raised. So a NaN, infinite or out-of-range L
%      fails, but such a U passes (as -2147483648): then L >= U and every
%      frame yields L.
%   T  the threshold, a scalar.
%   P  a 1-by-N row of 0-based row numbers (add 1 to index D). D is not
%      changed.
%
%   In each column, going down from row L, a dip is a value below T that is
%   no higher than every value met before it. A dip at row k limits the rest
%   of the search to rows below floor(1.5*k) (each further dip moves that
%   limit out from its own row). P is the row of the lowest value met
%   (its first occurrence); with no value below T, the row of the column's
%   minimum in L .. U-1. With L >= U, P is L.
%
%   Example:
%     d = [9 8 7 6 0.4 0.3 0.35 0.2 0.25 0.1]';
%     p = dippick(d, [1 10], 1)    % p = 5 (rows 7 and 9 lie beyond the limit)
%
%   See also dippick2, meanratio, vertexfit, lagkit.
