## dippick in Octave, as a user calls it.

%!test
%! d = [9 8 7 6 0.4 0.3 0.35 0.2 0.25 0.1]';
%! assert (dippick (d, [1 10], 1), 5);
%! assert (dippick (d, [1; 10], 0.1), 9);
%! assert (dippick ([9 9 9 9 2 2 1 0]', [1 8], 3), 7);

%!test
%! ## one 0-based row per column, and D unchanged
%! D = [9 8 7 6 0.4 0.3 0.35 0.2 0.25 0.1; 9 8 7 6 5 4 3 2.5 2 3]' * 1;
%! C = D * 1;
%! p = dippick (D, [1 10], 1);
%! assert (p, [5 8]);
%! assert (size (p), [1 2]);
%! assert (D, C);

%!test
%! ## the picked period of a periodic signal's normalised difference function
%! x = sin (2 * pi * (0:599)' / 25) + 0.3 * sin (2 * pi * (0:599)' / 12.5);
%! taus = 0:60;
%! d = zeros (1, numel (taus));
%! lagsqdist (x, x, d, [zeros(1, numel (taus)); taus], 300);
%! d = d(:) * 1;
%! meanratio (d);
%! assert (dippick (d, [2 numel(taus)], 0.1), 25);

%!test
%! ## bad bounds: the pair is printed, then the error is raised
%! out = evalc ("try, dippick (ones (5, 1), [-1 4], 0); catch err, end");
%! assert (out, "-1 4\n");
%! assert (err.message, "dippick: DIPPICK: bounds are out of bounds");

%!test
%! ## also when D has no columns
%! out = evalc ("try, dippick (zeros (5, 0), [0 6], 0); catch err, end");
%! assert (out, "0 6\n");
%! assert (err.message, "dippick: DIPPICK: bounds are out of bounds");

%!error <DIPPICK: B should be a size 2 vector> dippick (ones (5, 1), [1 2 3], 0)
%!error <DIPPICK requires 3 input arguments> dippick (ones (5, 1), [1 2])
%!error <DIPPICK: T should be double> dippick (ones (5, 1), [1 2], single (0))
