## vertexfit in Octave, as a user calls it.

%!test
%! [v, o] = vertexfit ([3; 1; 2]);
%! assert (v, [3; 23/24; 2]);
%! assert (o, [0; 1/6; 0]);

%!test
%! ## one output: the refined values only
%! v = vertexfit ([3; 1; 1; 3]);
%! assert (v, [3; 0.75; 0.75; 3]);

%!test
%! ## no output requested: the values still arrive in ans
%! vertexfit ([1; 1; 3]);
%! assert (ans, [1; 0.75; 3]);

%!test
%! ## several columns, maxima and NaN pass through; X is not changed
%! X = [2 1 5; 2 3 NaN; 2 2 4];
%! C = X * 1;
%! [v, o] = vertexfit (X);
%! assert (v, X);
%! assert (o, zeros (3, 3));
%! assert (X, C);

%!test
%! ## agrees with the parabola through each interior minimum
%! randn ("seed", 5);
%! x = randn (50, 4);
%! [v, o] = vertexfit (x);
%! for j = 1:4
%!   for i = 2:49
%!     l = x(i-1, j); c = x(i, j); r = x(i+1, j);
%!     if (c <= l && c <= r)
%!       p = polyfit ([-1 0 1], [l c r], 2);
%!       assert (o(i, j), -p(2) / (2 * p(1)), 1e-12);
%!       assert (v(i, j), polyval (p, o(i, j)), 1e-12);
%!     else
%!       assert ([v(i, j), o(i, j)], [c, 0]);
%!     endif
%!   endfor
%! endfor

%!test
%! [v, o] = vertexfit (zeros (3, 0));
%! assert (size (v), [3 0]);
%! assert (size (o), [3 0]);

%!error <number of rows should be 3 or more> vertexfit ([3 1 2])
%!error <vertexFit requires that X be a matrix of doubles> vertexfit (single ([3; 1; 2]))
%!error <vertexFit requires one or two output arguments> [a, b, c] = vertexfit ([3; 1; 2])
