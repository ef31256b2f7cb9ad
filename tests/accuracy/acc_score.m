## -*- texinfo -*-
## @deftypefn {} {@var{s} =} acc_score (@var{est}, @var{truth})
## Frame counts of one tracker's output against the truth at its frames.
##
## @var{est} and @var{truth} hold the f0 of each frame in Hz, NaN (or 0) where
## unvoiced. The result has the counts that the rates are made of, so that
## several signals can be pooled by adding them:
## @table @code
## @item frames, voiced, unvoiced
## frames in all, voiced and unvoiced in the truth;
## @item both
## frames voiced in the truth and in the tracker;
## @item gross, up, down
## of those, frames more than 20 % off the truth, and those within 20 % of
## twice (up) or half (down) the truth;
## @item miss, false
## frames voiced in the truth and unvoiced in the tracker, and the reverse;
## @item cents
## |1200 log2 (est / truth)| of each frame in both that is not gross.
## @end table
## @end deftypefn

function s = acc_score (est, truth)
  est = est(:);
  truth = truth(:);
  est(est <= 0) = NaN;
  truth(truth <= 0) = NaN;
  tv = ! isnan (truth);
  ev = ! isnan (est);
  both = tv & ev;
  r = est(both) ./ truth(both);
  gross = abs (r - 1) > 0.2;
  s.frames = numel (truth);
  s.voiced = nnz (tv);
  s.unvoiced = nnz (! tv);
  s.both = nnz (both);
  s.gross = nnz (gross);
  s.up = nnz (abs (r / 2 - 1) <= 0.2);
  s.down = nnz (abs (2 * r - 1) <= 0.2);
  s.miss = nnz (tv & ! ev);
  s.false = nnz (! tv & ev);
  s.cents = abs (1200 * log2 (r(! gross)));
endfunction
