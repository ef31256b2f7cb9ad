% DIPPICK2  Per column, the row of the first dip below the column's minimum plus T.
%
%   P = dippick2(D, B, T)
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
%   T  the offset, a scalar: each column's threshold is its minimum over
%      rows L .. U-1 plus T.
%   P  a 1-by-N row of 0-based row numbers (add 1 to index D). D is not
%      changed.
%
%   As dippick, with a threshold per column: going down from row L, a dip is
%   a value below the threshold that is no higher than every value met
%   before it; a dip at row k limits the rest of the search to rows below
%   floor(1.5*k), each further dip moving that limit out from its own row.
%   P is the row of the lowest value met (its first occurrence). With T > 0
%   a dip is always found; with T <= 0, P is the row of the column's
%   minimum. With L >= U, P is L.
%
%   Example:
%     d = [90 80 70 60 4 3 3.5 2 2.5 1]';
%     p = dippick2(d, [1 10], 1.5)   % p = 9 (threshold 1 + 1.5)
%
%   See also dippick, meanratio, vertexfit, lagkit.
