## framediff in Octave, as a user calls it.

%!assert (framediff ([1 2 4 7 11 16], [0 2], 2, [0; 1]), [0 0; 5 25])

%!test
%! ## lags per frame, and the power beside the difference
%! [D, P] = framediff ([1 2 4 7 11 16], [0 2], 2, [1 1; 2 1]);
%! assert (D, [5 25; 34 25]);
%! assert (P, [25 235; 70 235]);

%!test
%! ## empty results keep their shape
%! assert (size (framediff (1:6, [], 2, [0; 1; 2])), [3 0]);
%! assert (size (framediff (1:6, [0 1 2], 2, zeros (0, 1))), [0 3]);

%!test
%! ## the arguments are only read
%! x = [1 2 4 7 11 16] * 1;
%! s = [0 2] * 1;
%! l = [0; 1] * 1;
%! [x0, s0, l0] = deal (x * 1, s * 1, l * 1);
%! [D, P] = framediff (x, s, 2, l);
%! assert (x, x0);
%! assert (s, s0);
%! assert (l, l0);

%!test
%! ## a frame reaching past the end of X prints the element, then fails
%! out = evalc ("try, framediff ([1 2 4 7 11 16], [0 2], 2, [1; 3]); catch err, end");
%! assert (out, "D(2,2): start 2 + lag 3 + W 2 > numel(X) 6\n");
%! assert (err.message, "framediff: FRAMEDIFF: X data too short");

%!error <FRAMEDIFF takes 4 input arguments> framediff (1:6, 0, 2)
%!error <FRAMEDIFF allows at most 2 output arguments> [a, b, c] = framediff (1:6, 0, 2, 0)
%!error <FRAMEDIFF: X should be doubles> framediff (single (1:6), 0, 2, 0)
%!error <FRAMEDIFF: STARTS should be whole numbers from 0 to 2147483647> framediff (1:6, 0.5, 2, 0)
%!error <FRAMEDIFF: LAGS should have one column, or one column per frame> framediff (1:6, [0 1 2], 2, [0 1; 1 2])

%!test
%! ## agrees with the same sums written in Octave, on frames of a noisy tone,
%! ## with a NaN that reaches only the frames whose windows cover it
%! randn ("seed", 5);
%! x = sin (2 * pi * (0:3999)' / 37) + 0.1 * randn (4000, 1);
%! x(2500) = NaN;
%! W = 200; starts = 0:100:3300; lags = (20:60)';
%! [D, P] = framediff (x, starts, W, lags);
%! for j = 1:numel (starts)
%!   a = x(starts(j) + (1:W));
%!   for i = 1:numel (lags)
%!     b = x(starts(j) + lags(i) + (1:W));
%!     assert (D(i, j), sum ((a - b) .^ 2), 1e-9 * max (1, abs (D(i, j))));
%!     assert (P(i, j), sum (a .^ 2 + b .^ 2), 1e-9 * max (1, abs (P(i, j))));
%!   endfor
%! endfor
%! covered = starts + W + max (lags) >= 2500 & starts < 2500;
%! assert (any (isnan (D(:, covered))(:)));
%! assert (! any (isnan (D(:, ! covered))(:)));
%! ## the normalised difference has its dip at the period
%! [~, k] = min (D(:, 1) ./ P(:, 1));
%! assert (lags(k), 37);
