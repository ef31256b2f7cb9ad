function [f0, ap, t] = lagkit_track(x, fs, varargin)
% LAGKIT_TRACK  Fundamental frequency and aperiodicity of a signal, frame by frame.
%
%   [f0, ap, t] = lagkit_track(x, fs)
%   [f0, ap, t] = lagkit_track(x, fs, 'Name', value, ...)
%
%   x    the signal (a vector, any numeric class), fs its sampling rate in Hz.
%   f0   fundamental frequency of each frame in Hz (a row), NaN where the frame
%        is judged unperiodic (its aperiodicity is above the voicing limit).
%   ap   aperiodicity of each frame (a row): the normalised difference at the
%        chosen period, near 0 for a strictly periodic frame, near 1 for noise.
%   t    time of each frame in seconds (a row): the centre of its window.
%
%   Options (name, default):
%     'Lowest'     50     lowest fundamental searched for, in Hz
%     'Highest'    1000   highest fundamental searched for, in Hz
%     'Threshold'  0.1    dip threshold of the period pick
%     'Hop'        0.005  frame step in seconds, rounded to whole samples
%     'Window'     []     window in seconds; default the longest period,
%                         ceil(fs/Lowest) samples; rounded up to whole hops
%     'Voicing'    0.35   voicing limit on the aperiodicity
%     'Relative'   false  true: a dip counts when it lies below the frame's
%                         own lowest difference plus Threshold (dippick2),
%                         instead of below Threshold itself (dippick);
%                         use it on noisy signals: noise leaves d' near
%                         1/(1+SNR) at the period (0.09 at 10 dB), and a
%                         frame with no dip below 0.1 takes its lowest d',
%                         often at a multiple of the period
%     'Local'      []     span in seconds of the best-local-estimate step;
%                         default the window; 0 turns the step off
%
%   The difference function of a frame starting at sample s, over a window
%   of W samples, is d(tau) = sum over k = s..s+W-1 of (x(k) - x(k+tau))^2,
%   normalised as d'(0) = 1, d'(tau) = d(tau) / mean(d(1..tau)). The
%   period is the first dip of d' between fs/Highest and fs/Lowest, refined
%   between samples by a parabola, and ap is d' at the refined period.
%   Then each frame is compared with the most periodic frame (lowest ap)
%   within the Local span around it: where their fundamentals differ by
%   more than 20 %, the frame's period is picked again within 20 % of that
%   frame's. This mends most octave errors at the edges of voiced stretches.
%
%   Needs the lagkit modules lagsqdist, boxtotal, meanratio, dippick,
%   dippick2, vertexfit, fracsample and spanlow on the path.
%
%   Example:
%     fs = 16000; t = (0:fs-1)' / fs;
%     x = sin(2*pi*220*t) + 0.5*sin(2*pi*440*t);
%     [f0, ap, tt] = lagkit_track(x, fs);
%     plot(tt, f0)
%
%   See also lagkit, lagkit_demo, lagsqdist, meanratio, dippick.

  opt = struct('lowest', 50, 'highest', 1000, 'threshold', 0.1, ...
               'hop', 0.005, 'window', [], 'voicing', 0.35, 'relative', false, ...
               'local', []);
  opt = parse_options(opt, varargin);
  if ~isnumeric(fs) || ~isscalar(fs) || ~(fs > 0)
    error('lagkit_track: fs should be a positive number');
  end
  if ~(opt.lowest > 0 && opt.highest > opt.lowest)
    error('lagkit_track: need 0 < Lowest < Highest');
  end

  x = double(x(:));
  hop = max(1, round(opt.hop * fs));        % block length of lagsqdist
  taumin = max(1, floor(fs / opt.highest)); % shortest period searched, samples
  taumax = ceil(fs / opt.lowest);           % longest period searched, samples
  if isempty(opt.window)
    win = taumax;
  else
    win = round(opt.window * fs);
  end
  nb = max(1, ceil(win / hop));             % window in whole blocks
  win = nb * hop;
  nlag = taumax + 2;                        % lags 0 .. taumax+1, one row each

  % Every block of hop samples is differenced at every lag; the last lag
  % needs nlag-1 samples beyond the last block.
  nblocks = floor((numel(x) - (nlag - 1)) / hop);
  nframes = nblocks - nb + 1;
  if nframes < 1
    f0 = zeros(1, 0); ap = zeros(1, 0); t = zeros(1, 0);
    return
  end

  bounds = [taumin, taumax + 1];            % rows of D searched for a period
  if isempty(opt.local)
    span = nb + 1;
  else
    span = 2 * round(opt.local * fs / hop / 2) + 1;
  end
  margin = floor(span / 2);

  % Frames are analysed in chunks, to bound memory on long recordings; each
  % chunk takes margin frames more on either side for the local step.
  chunk = 1024;
  lagf = zeros(1, nframes);
  ap = zeros(1, nframes);
  for j0 = 0:chunk:nframes - 1
    j1 = min(j0 + chunk, nframes);          % frames j0 .. j1-1 are kept
    a = max(0, j0 - margin);                % frames a .. b-1 are analysed
    b = min(nframes, j1 + margin);
    xs = x(a * hop + 1 : (b + nb - 1) * hop + nlag - 1);
    [lf, p] = analyse(xs, b - a, hop, nb, nlag, bounds, span, opt);
    lagf(j0 + 1 : j1) = lf(j0 - a + 1 : j1 - a);
    ap(j0 + 1 : j1) = p(j0 - a + 1 : j1 - a);
  end

  f0 = fs ./ lagf;
  f0(~(ap <= opt.voicing)) = NaN;
  t = ((0:nframes-1) * hop + win / 2) / fs;
end

function [lagf, ap] = analyse(x, nframes, hop, nb, nlag, bounds, span, opt)
  % Refined period (in samples) and aperiodicity of nframes frames, the
  % first starting at the first sample of x.
  nblocks = nframes + nb - 1;

  % R(j, tau+1): sum over block j of (x(k) - x(k+tau))^2.
  R = zeros(nblocks, nlag);
  lags = [zeros(1, nlag); 0:nlag-1];
  lagsqdist(x, x, R, lags, hop);

  % Sum nb blocks into one window per frame: row j then covers the window
  % that starts at block j. These are running sums down each column, so the
  % rounding of a loud stretch stays behind once it has left the window:
  % window sums within that rounding of zero (a few eps of everything the
  % sum has seen) are cleared, so that silence after sound reads as silence.
  seen = cumsum(R, 1);
  boxtotal(R, nb);
  W = R(1:nframes, :);
  W(abs(W) <= 16 * eps * seen(nb:nblocks, :)) = 0;

  % One column per frame, one row per lag, normalised by the cumulative mean.
  D = zeros(nlag, nframes);
  D(:, :) = W.';
  clear R seen W
  meanratio(D);

  % The period pick: 0-based rows of D are lags.
  lag = pick(D, bounds, opt);

  % Sub-sample refinement: the offset of the parabola's vertex at each
  % interior local minimum of every column (0 elsewhere).
  [~, offset] = vertexfit(D);
  col0 = (0:nframes-1) * nlag;              % 0-based start of each column
  [lagf, ap] = refine(D, offset, col0, lag);

  % Best local estimate: compare each frame with the most periodic frame
  % around it, and pick again, near that frame's period, where the two
  % disagree by more than 20 %.
  if span > 1 && nframes >= 2
    best = spanlow(ap, span * ones(1, nframes));
    ref = lagf(best);
    redo = find(abs(lagf - ref) > 0.2 * lagf);
    for j = redo
      lo = max(bounds(1), floor(ref(j) / 1.2));
      hi = min(bounds(2), ceil(ref(j) / 0.8) + 1);
      lag(j) = pick(D(:, j), [lo, hi], opt);
    end
    if ~isempty(redo)
      [lagf(redo), ap(redo)] = refine(D, offset, col0(redo), lag(redo));
    end
  end
end

function lag = pick(D, bounds, opt)
  % First acceptable dip of each column between the bounds (0-based rows).
  if opt.relative
    lag = dippick2(D, bounds, opt.threshold);
  else
    lag = dippick(D, bounds, opt.threshold);
  end
end

function [lagf, ap] = refine(D, offset, col0, lag)
  % Refined lag of each picked row, and d' read there, interpolated between
  % rows. col0 holds the 0-based start of each picked row's column.
  lagf = lag + offset(col0 + lag + 1);
  pos = (col0 + lagf).';
  fracsample(D(:), pos);
  ap = pos.';
end

function opt = parse_options(opt, args)
  if mod(numel(args), 2) ~= 0
    error('lagkit_track: options come in name, value pairs');
  end
  for i = 1:2:numel(args)
    name = args{i};
    if ~ischar(name) || ~isfield(opt, lower(name))
      error('lagkit_track: unknown option');
    end
    opt.(lower(name)) = args{i + 1};
  end
end
