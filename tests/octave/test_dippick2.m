## dippick2 in Octave, as a user calls it.

%!test
%! d = [90 80 70 60 4 3 3.5 2 2.5 1]';
%! assert (dippick2 (d, [1 10], 1.5), 9);
%! assert (dippick2 (d, [1 10], 2.5), 5);
%! assert (dippick2 (d, [1 10], 100), 1);
%! assert (dippick2 (d, [1 10], -1), 9);

%!test
%! ## each column has its own threshold; D is unchanged
%! d = [90 80 70 60 4 3 3.5 2 2.5 1]';
%! D = [d, d + 50] * 1;
%! C = D * 1;
%! assert (dippick2 (D, [1 10], 2.5), [5 5]);
%! assert (D, C);

%!test
%! ## bad bounds: the pair is printed, then the error is raised
%! out = evalc ("try, dippick2 ([1 2 3]', [0 4], 1); catch err, end");
%! assert (out, "0 4\n");
%! assert (err.message, "dippick2: DIPPICK: bounds are out of bounds");

%!test
%! ## also when D has no columns
%! out = evalc ("try, p = dippick2 (zeros (3, 0), [-2 1], 1); catch err, end");
%! assert (out, "-2 1\n");
%! assert (err.message, "dippick2: DIPPICK: bounds are out of bounds");
%! assert (size (dippick2 (zeros (3, 0), [0 3], 1)), [1 0]);

%!error <DIPPICK: T should be scalar> dippick2 (ones (5, 1), [1 2], [0 0])
%!error <DIPPICK: D should be doubles> dippick2 (int32 (ones (5, 1)), [1 2], 0)
