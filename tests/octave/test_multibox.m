## multibox in Octave, as a user calls it.

%!assert (multibox ([1; 2; 3; 4], 2, 2)', [0.25 1 2 3 2.75 1])
%!assert (multibox ([1; 2; 3; 4], 2, 2, [])', [1 2 3 2.75])
%!assert (multibox ([3; 6; 9], 3, 1, "trim")', [3 6 5])
%!assert (multibox ([3; 6; 9], 3), [1; 3; 6; 5; 3])

%!test
%! ## X is only read, also when another variable shares its storage
%! x = [1 4; 2 3; 3 2; 4 1];
%! s = x;
%! y = multibox (x, 2);
%! assert (x, [1 4; 2 3; 3 2; 4 1]);
%! assert (s, x);
%! assert (y, [0.5 2; 1.5 3.5; 2.5 2.5; 3.5 1.5; 2 0.5]);

%!test
%! ## the full form is X convolved NPASSES times with a window of means
%! randn ("seed", 9);
%! x = randn (40, 3);
%! w = ones (5, 1) / 5;
%! want = zeros (40 + 3 * 4, 3);
%! for c = 1:3
%!   want(:, c) = conv (conv (conv (x(:, c), w), w), w);
%! endfor
%! assert (multibox (x, 5, 3), want, 1e-12);
%! assert (multibox (x, 5, 3, 1), want(7:46, :), 1e-12);

%!error <MULTIBOX: X should be a column vector or matrix of doubles> multibox ([1 2 3 4], 2)
%!error <MULTIBOX: SMOOTH should be a positive scalar> multibox ([1; 2; 3], 0.5)
%!error <MULTIBOX allows at most 1 output argument> [a, b] = multibox ([1; 2; 3], 2)

%!test
%! ## every size fits in 32 bits, but output and scratch need 3 x 17 GB: the
%! ## call fails before it asks for any of it, and Octave goes on (on a
%! ## machine with less memory than that)
%! [~, sys] = memory ();
%! if (sys.PhysicalMemory.Total < 3 * 2^31 * 8)
%!   try
%!     y = multibox (rand (100, 1), 2, 2^31 - 200);
%!     error ("multibox accepted a request beyond the machine");
%!   catch err
%!     assert (err.message, "multibox: MULTIBOX: not enough memory");
%!   end_try_catch
%!   assert (multibox ([3; 6; 9], 3)', [1 3 6 5 3]);
%! endif
