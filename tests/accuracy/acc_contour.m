function f = acc_contour(f)
% ACC_CONTOUR  A tracked f0 contour (frames of 5 ms, 0 or NaN where
%   unvoiced) made fit to drive a synthesis:
%   - gaps of one or two unvoiced frames inside voicing are filled;
%   - voiced runs shorter than 6 frames (30 ms) are dropped;
%   - octave errors are undone: a frame more than 40 % away from the median
%     of the 9 frames around it (voiced ones of its run) takes that median;
%   - log f0 is smoothed over 3 frames within each run.
%   The result keeps the prosody and the voicing of the recording, with
%   none of the tracker's frame-to-frame errors.

  f = f(:);
  f(~(f > 0)) = NaN;
  n = numel(f);
  v = ~isnan(f);
  % Fill short gaps by interpolating log f0 across them.
  [s, e] = runs(~v);
  for k = 1:numel(s)
    if s(k) > 1 && e(k) < n && e(k) - s(k) + 1 <= 2
      a = log(f(s(k) - 1));
      b = log(f(e(k) + 1));
      u = (1:e(k) - s(k) + 1)' / (e(k) - s(k) + 2);
      f(s(k):e(k)) = exp(a + (b - a) * u);
    end
  end
  v = ~isnan(f);
  [s, e] = runs(v);
  for k = 1:numel(s)
    idx = s(k):e(k);
    if numel(idx) < 6
      f(idx) = NaN;
      continue;
    end
    lf = log(f(idx));
    m = lf;
    for j = 1:numel(idx)
      w = max(1, j - 4):min(numel(idx), j + 4);
      m(j) = median(lf(w));
    end
    bad = abs(lf - m) > log(1.4);
    lf(bad) = m(bad);
    sm = lf;
    sm(2:end - 1) = (lf(1:end - 2) + lf(2:end - 1) + lf(3:end)) / 3;
    f(idx) = exp(sm);
  end
end

function [s, e] = runs(v)
  % Starts and ends of the runs of true in a logical column.
  d = diff([false; v(:); false]);
  s = find(d == 1);
  e = find(d == -1) - 1;
end
