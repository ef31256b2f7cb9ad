% FRAMEPATH  Best path through each frame's period candidates and an unvoiced state.
%
%   B = framepath(V, LL, U, JUMP, VUC)
%   [B, M] = framepath(V, LL, U, JUMP, VUC)
%
%   V     K-by-NF real double: strength of each voiced candidate of each
%         frame (higher is better); -Inf where a frame has fewer than K
%         candidates. Other values must be finite.
%   LL    K-by-NF real double: log-period of each candidate; read only where
%         V is finite, and finite there.
%   U     real double vector of NF finite values: strength of the unvoiced
%         state of each frame.
%   JUMP  cost per unit of log-period change between voiced frames, and
%   VUC   cost of a change between voiced and unvoiced: finite scalars >= 0.
%
%   A path takes one state per frame: voiced candidate k (1..K) or unvoiced.
%   Its score is the sum of its states' strengths minus, between frames j-1
%   and j, JUMP * abs(LL(k,j) - LL(i,j-1)) from voiced i to voiced k, VUC
%   from voiced to unvoiced or back, and nothing from unvoiced to unvoiced.
%   T(s, j) is the best score of a whole path that is in state s at frame j
%   (forward and backward maxima, each taken over the states in the order
%   unvoiced, 1..K, the first of equal values kept).
%
%   B  1-by-NF: the voiced state k with the largest T(k, j), the first on
%      ties; 0 when the frame has no voiced state with a finite score.
%   M  1-by-NF: T(B(j), j) - T(unvoiced, j), -Inf where B(j) is 0. The best
%      path is voiced at frame j with candidate B(j) where M(j) > 0.
%
%   NF = 0 gives 1-by-0 results; K = 0 gives B all 0 and M all -Inf.
%   Values so large that a path's sums could overflow (about 1e308 divided
%   by 4*NF for the strengths plus the largest transition cost) are refused
%   with an error instead of giving overflowed scores.
%   M is computed only when asked for.
%
%   Example:
%     V = [1 -Inf 1; 0.5 0.9 0.5];  LL = [0 0 0; 1 1 1];
%     [B, M] = framepath(V, LL, [0.2 0.2 0.2], 1, 0.5)
%     % B = [2 2 2], M = [0.8 0.7 0.8]: candidate 2 throughout, although
%     % candidate 1 is the stronger in frames 1 and 3.
