% VERTEXFIT  Refine local minima of each column by parabolic interpolation.
%
%   V = vertexfit(X)
%   [V, O] = vertexfit(X)
%
%   X  real double M-by-N matrix, M >= 3; each column is a series. X is not
%      changed.
%   V  M-by-N refined values.
%   O  M-by-N offsets of the refined minima, in samples, relative to the
%      element's own row (positive toward the next row): between -0.5 and
%      0.5 for finite samples, up to rounding (which can take it slightly
%      beyond).
%
%   Every interior sample no higher than both of its neighbours (NaN never
%   passes) is replaced by the vertex of the parabola through it and its two
%   neighbours; with L, C, R the three samples:
%     A = ((L + R) - 2*C) / 2,  B = (R - L) / 2,
%     O = -B / (2*A),  V = C - B^2 / (4*A)
%   When A is 0 (a flat triple), and for every other sample, including the
%   first and last row, V is the sample and O is 0. The formulas are applied
%   as they stand to infinite samples and to sums that overflow: where A or
%   B comes out NaN, or both infinite, V and O are NaN. vertexfit([Inf; 1;
%   Inf]) gives V = [Inf; NaN; Inf] and O = [0; NaN; 0]; the middle row is
%   NaN in V and O as well for [Inf; 1; 5] and for [-Inf; -Inf; -Inf],
%   while [1; -Inf; 2] gives V(2) = -Inf and O(2) = -0.
%
%   Example:
%     [v, o] = vertexfit([3; 1; 2])
%     % v = [3; 23/24; 2], o = [0; 1/6; 0]
%
%   See also dippick, fracsample, lagkit.
