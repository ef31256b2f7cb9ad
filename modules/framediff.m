% FRAMEDIFF  Squared-difference function of a signal frame by frame, at given lags.
%
%   D = framediff(X, STARTS, W, LAGS)
%   [D, P] = framediff(X, STARTS, W, LAGS)
%
%   X       signal: a real double array, its elements taken as one series in
%           storage order (numel(X) samples).
%   STARTS  real double array of NF 0-based frame starts (whole numbers).
%   W       window length: a real double scalar, a whole number >= 1.
%   LAGS    real double NL-by-1 (the same lags for every frame) or NL-by-NF
%           (column j holds the lags of frame j); whole numbers >= 0.
%
%   D and P are NL-by-NF. With s = STARTS(j) and L = LAGS(i) or LAGS(i, j):
%     D(i, j) = sum over k = 0..W-1 of (X(s+k+1) - X(s+k+L+1))^2
%     P(i, j) = sum over k = 0..W-1 of X(s+k+1)^2 + X(s+k+L+1)^2
%   Each sum starts from 0 and adds its terms in increasing k; every frame is
%   summed on its own, so a value depends only on the samples its window and
%   lagged window cover (a NaN or Inf elsewhere in X does not reach it).
%   D ./ P is the normalised difference, between 0 and 2 where P > 0.
%   P is computed only when asked for.
%
%   Starts, lags and W are whole numbers up to 2147483647, and every
%   s + L + W must be at most numel(X); otherwise the first element of D
%   that would reach past the end is printed and an error is raised. No
%   frames (STARTS empty) give an NL-by-0 result, no lags (LAGS with 0 rows)
%   a 0-by-NF one.
%
%   Large calls are shared among threads, one block of frames each; the
%   results do not depend on the number of threads. The environment
%   variable LAGKIT_THREADS sets that number (default: every core).
%
%   Example:
%     X = [1 2 4 7 11 16];
%     D = framediff(X, [0 2], 2, [0; 1])   % D = [0 0; 5 25]
%     [D, P] = framediff(X, [0 2], 2, [1 1; 2 1]);   % P = [25 235; 70 235]
