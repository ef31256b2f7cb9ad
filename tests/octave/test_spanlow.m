## spanlow in Octave, as a user calls it.

%!test
%! p = spanlow ([5 3 4 1 2], 3 * ones (1, 5));
%! assert (p, [2 2 4 4 4]);

%!test
%! ## ties go to the element itself, an even width looks one element back
%! assert (spanlow ([1 1 1], [3 3 3]), [1 2 3]);
%! assert (spanlow ([4 3 2 1], [2 2 2 2]), [1 2 3 4]);
%! assert (spanlow ([5 3 4 1 2], [0 -3 0.7 NaN 1]), 1:5);

%!test
%! ## agrees with a plain search; the inputs are not changed
%! rand ("seed", 2);
%! x = round (rand (1, 40) * 6);
%! w = floor (rand (1, 40) * 12);
%! xc = x * 1; wc = w * 1;
%! p = spanlow (x, w);
%! for i = 1:40
%!   h = fix (w(i) / 2);
%!   win = max (i - h, 1):min (i - h + w(i) - 1, 40);
%!   best = i;
%!   for j = win
%!     if (x(j) < x(best))
%!       best = j;
%!     endif
%!   endfor
%!   assert (p(i), best);
%! endfor
%! assert (x, xc);
%! assert (w, wc);

%!error <SPANLOW requires one output argument> spanlow ([5 3 4 1 2], 3 * ones (1, 5));
%!error <SPANLOW X should be row vector> p = spanlow ([5; 3; 4], [3; 3; 3]);
%!error <SPANLOW: INTERVAL should be of same size as X> p = spanlow ([5 3 4], [3 3]);
