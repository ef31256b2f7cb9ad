## lagsqdist in Octave, as a user calls it.

%!test
%! X = [1; 2; 4; 7; 11];
%! R = zeros (3, 1);
%! lagsqdist (X, X, R, [1; 0]);
%! assert (R, [1; 4; 9]);

%!test
%! ## two columns, block length 2
%! X = [1; 2; 4; 7; 11];
%! R = zeros (2, 2);
%! lagsqdist (X, X, R, [0 0; 0 1], 2);
%! assert (R, [0 5; 0 25]);

%!test
%! ## the change is seen through every variable sharing R's storage, and
%! ## not through a copy made with * 1
%! X = [1; 2; 4; 7; 11];
%! R = zeros (3, 1);
%! S = R;
%! C = R * 1;
%! lagsqdist (X, X, R, [1; 0]);
%! assert (S, [1; 4; 9]);
%! assert (C, zeros (3, 1));

%!test
%! ## a failed call prints the lengths, raises the error and changes nothing
%! X = [1; 2; 4; 7; 11];
%! R = [5; 6; 7];
%! out = evalc ("try, lagsqdist (X, X, R, [0; 1], 2); catch err, end");
%! assert (out, "mr*N: 6, ymax: 1, my: 5\n");
%! assert (err.message, "lagsqdist: LAGSQDIST: Y data too short");
%! assert (R, [5; 6; 7]);

%!test
%! ## asking for a result fails before R is written
%! X = [1; 2; 4; 7; 11];
%! R = [5; 6; 7] * 1;
%! try
%!   S = lagsqdist (X, X, R, [1; 0]);
%!   error ("lagsqdist returned a result");
%! catch err
%!   assert (err.message, "lagsqdist: LAGSQDIST returns no output: R is changed in place");
%! end_try_catch
%! assert (R, [5; 6; 7]);
%! lagsqdist (X, X, R, [1; 0]);
%! assert (R, [1; 4; 9]);

%!test
%! ## column slices of one matrix share its storage: R over LAGS is refused,
%! ## nothing changes, and Octave goes on
%! X = (1:10)' * 1;
%! M = zeros (2, 3);
%! for Y = {X * 40000, X + 3}
%!   try
%!     lagsqdist (X, Y{1}, M(:, 2:3), M(:, 1:2));
%!     error ("lagsqdist accepted R over LAGS");
%!   catch err
%!     assert (err.message, "lagsqdist: LAGSQDIST: R should not share storage with LAGS");
%!   end_try_catch
%!   assert (M, zeros (2, 3));
%! endfor

%!error <LAGSQDIST: X should be doubles> lagsqdist (int32 ([1; 2]), [1; 2], zeros (1, 1), [0; 0])
%!error <LAGSQDIST takes 4 or 5 input arguments> lagsqdist (1, 2, 3)
%!error <LAGSQDIST: LAGS should be non-negative> lagsqdist ([1; 2], [1; 2], zeros (1, 1), [0; -1])

%!test
%! ## agrees with the same sums written in Octave
%! randn ("seed", 3);
%! x = randn (300, 1);
%! N = 4; mr = 20; taus = 0:30;
%! R = zeros (mr, numel (taus));
%! lagsqdist (x, x, R, [zeros(1, numel (taus)); taus], N);
%! for i = 1:numel (taus)
%!   d = (x(1:N*mr) - x(taus(i) + (1:N*mr))) .^ 2;
%!   assert (R(:, i), sum (reshape (d, N, mr), 1)', 1e-12);
%! endfor
