## framepath in Octave, as a user calls it.

%!test
%! [B, M] = framepath ([1 1; 0 0.8], [0 1; 1 1], [0 0], 1, 0.5);
%! assert (B, [1 1]);
%! assert (M, [0.5 0.5]);

%!test
%! ## a missing candidate (-Inf) is never on the path; its log-period is
%! ## never read
%! [B, M] = framepath ([1 -Inf 2], [0 NaN 0], [0.5 0.5 0.5], 1, 0.5);
%! assert (B, [1 0 1]);
%! assert (M, [0 -Inf 1]);

%!test
%! ## empty results keep their shape; no candidates leave every frame unvoiced
%! assert (size (framepath (zeros (3, 0), zeros (3, 0), [], 1, 1)), [1 0]);
%! [B, M] = framepath (zeros (0, 2), zeros (0, 2), [1 2], 1, 1);
%! assert (B, [0 0]);
%! assert (M, [-Inf -Inf]);

%!error <FRAMEPATH takes 5 input arguments> framepath (1, 0, 0, 1)
%!error <FRAMEPATH: LL should be the size of V> framepath ([1 2], [0; 1], [0 0], 1, 1)
%!error <FRAMEPATH: V should hold finite values or -Inf> framepath ([1 NaN], [0 0], [0 0], 1, 1)
%!error <FRAMEPATH: JUMP should be a finite scalar of at least 0> framepath ([1 2], [0 0], [0 0], -1, 1)
%!error <FRAMEPATH: V, U, LL, JUMP and VUC too large: the path's sums would overflow> framepath (1e308 * ones (8, 3), zeros (8, 3), zeros (1, 3), 2.4, 0.3)

%!function [B, M] = framepath_oct (V, LL, U, jump, vuc)
%!  [K, nf] = size (V);
%!  U = U(:).';
%!  S = [U; V];
%!  L = [zeros(1, nf); LL];
%!  L(! isfinite (S)) = 0;
%!  A = zeros (K + 1, nf);
%!  Bk = zeros (K + 1, nf);
%!  A(:, 1) = S(:, 1);
%!  for j = 2:nf
%!    C = path_cost (L(:, j - 1), L(:, j), jump, vuc);
%!    A(:, j) = S(:, j) + max (A(:, j - 1) - C, [], 1).';
%!  endfor
%!  for j = nf-1:-1:1
%!    C = path_cost (L(:, j), L(:, j + 1), jump, vuc);
%!    Bk(:, j) = max ((Bk(:, j + 1) + S(:, j + 1)).' - C, [], 2);
%!  endfor
%!  T = A + Bk;
%!  [tv, k] = max (T(2:end, :), [], 1);
%!  B = k;
%!  B(! isfinite (tv)) = 0;
%!  M = tv - T(1, :);
%!endfunction

%!function C = path_cost (lfrom, lto, jump, vuc)
%!  C = jump * abs (lto.' - lfrom);
%!  C(1, :) = vuc;
%!  C(:, 1) = vuc;
%!  C(1, 1) = 0;
%!endfunction

%!test
%! ## the same paths as the definition written in Octave, on random
%! ## candidates with gaps and ties
%! rand ("seed", 11);
%! for trial = 1:40
%!   K = 1 + mod (trial, 6);  nf = 1 + mod (7 * trial, 50);
%!   V = round (4 * rand (K, nf)) / 2;
%!   V(rand (K, nf) < 0.2) = -Inf;
%!   LL = round (4 * rand (K, nf)) / 4;
%!   U = round (4 * rand (1, nf)) / 2;
%!   jump = mod (trial, 3);  vuc = 0.5 * mod (trial, 4);
%!   [B, M] = framepath (V, LL, U, jump, vuc);
%!   [Bo, Mo] = framepath_oct (V, LL, U, jump, vuc);
%!   assert (B, Bo);
%!   assert (M, Mo);
%! endfor
