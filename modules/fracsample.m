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
%   Example:
%     p = [0.5; 1.25; -1; 2.5];
%     fracsample([10; 20; 40], p);
%     % p is now [15; 25; 0; 50]
%
%   See also vertexfit, lagkit.
