function [f0, ap, t, pv] = lagkit_track_ref(x, fs, varargin)
% LAGKIT_TRACK_REF  The tracker as Octave code, the reference the compiled
% lagkit_track is compared with in the tests.
%
% LAGKIT_TRACK  Fundamental frequency, aperiodicity and voicing, frame by frame.
%
%   [f0, ap, t, pv] = lagkit_track(x, fs)
%   [f0, ap, t, pv] = lagkit_track(x, fs, 'Name', value, ...)
%
%   x    the signal: a real numeric vector, or a matrix with one channel per
%        column (any numeric class). Each channel is tracked on its own.
%   fs   its sampling rate in Hz, finite and positive.
%   f0   fundamental frequency in Hz: one row per frame, one column per
%        channel; NaN where the frame is judged unvoiced. Always within
%        [Lowest, Highest].
%   ap   aperiodicity, the same shape: the normalised difference at the
%        frame's best period, near 0 for a strictly periodic frame, near 1
%        for noise, 1 for silence; NaN for frames whose window or lags reach
%        a NaN or Inf sample.
%   t    time of each frame in seconds: one column shared by all channels.
%   pv   voicing probability, the shape of f0, in [0, 1]; f0 is given where
%        pv >= Voicing.
%
%   Options (name, default):
%     'Lowest'   50      lowest fundamental searched for, in Hz (> 0)
%     'Highest'  1000    highest fundamental, in Hz (> Lowest, <= fs/2);
%                        the default is lowered to fs/2 at rates below 2000
%     'Hop'      0.005   frame step in seconds, rounded to whole samples
%     'Window'   []      window in seconds, rounded to whole samples (to
%                        whole hops in the coarse pass); default 1.5 / Lowest
%     'Voicing'  0.5     a frame is voiced where pv >= Voicing (0 to 1)
%
%   Frame j (from 0) is centred on sample c0 + j*hop (t is that over fs);
%   the first centre c0 is the first whose analysis fits in the signal,
%   and frames continue while it does. The difference of a frame at lag L
%   compares a window of its samples with the same window L later, the
%   pair centred on the frame:
%     d(L) = sum over the window of (x(k) - x(k+L))^2,
%   normalised by the power of both, p(L) = sum of x(k)^2 + x(k+L)^2;
%   d(L)/p(L) is 0 for a periodic frame at its period and about 1 for
%   noise. Every window is summed on its own, so a frame depends only on
%   the samples its window and lags reach.
%
%   The search runs in two passes. The coarse pass looks at every lag
%   between the periods of Highest and Lowest on the signal low-pass
%   filtered and decimated to at least 6 kHz and 6 * Highest (no decimation
%   at 8 kHz; 6300 Hz from 44.1 kHz), where whole-lag steps are fine enough
%   to find every dip and a window costs a fraction of the full-rate work;
%   each frame keeps its 8 best dips, refined between lags, as period
%   candidates. The track is the best path through the candidates and an
%   unvoiced state over all frames (dynamic programming): deep dips score,
%   a small cost per octave favours the shorter of near-equal periods,
%   jumps of log-period between frames and changes of voicing cost, and
%   frames more than 12 dB below the recording's loud parts (the level
%   exceeded by 5 % of frames) lean to unvoiced. pv follows from how much
%   better the best voiced path through a frame scores than the best
%   unvoiced one. The fine pass then measures the difference at full rate
%   at 5 lags around the chosen candidate only, and refines the period
%   between samples with a parabola; ap is d/p there.
%
%   A frame whose analysis reaches a NaN or Inf sample (about half a window
%   and half the longest period from its centre, a hop more at most) is
%   unvoiced, with ap NaN and pv 0; other frames keep their candidates and
%   ap exactly, the path may change only near the gap (within 3 frames in
%   tests), and non-finite samples count in no level. Long recordings are
%   analysed in chunks of frames, so memory beyond the outputs stays
%   bounded; the compiled kernels may use several threads, with the same
%   results.
%
%   Needs the lagkit modules framediff and framepath on the path.
%
%   Example:
%     fs = 16000; t = (0:fs-1)' / fs;
%     x = sin(2*pi*220*t) + 0.5*sin(2*pi*440*t);
%     [f0, ap, tt, pv] = lagkit_track(x, fs);
%     plot(tt, f0)
%
%   See also lagkit, lagkit_demo, framediff, framepath.

  if nargin < 2
    print_usage();
  end
  prime_heap();
  x = check_signal(x);
  fs = check_rate(fs);
  opt = parse_options(varargin, fs);

  [n, nch] = size(x);
  hop = round(opt.hop * fs);
  win = round(opt.window * fs);
  if hop < 1
    error('lagkit:track:hop', ...
          'lagkit_track: Hop should be at least one sample (%g s at this fs), got %g', 1 / fs, opt.hop);
  end
  if win < 1
    error('lagkit:track:window', ...
          'lagkit_track: Window should be at least one sample (%g s at this fs), got %g', 1 / fs, opt.window);
  end

  g = geometry(fs, opt, hop, win, n);
  nf = g.nf;
  t = ((0:nf-1).' * hop + g.c0) / fs;
  f0 = NaN(nf, nch);
  ap = NaN(nf, nch);
  pv = zeros(nf, nch);
  % A finite sum of a channel proves all its samples finite, in one pass
  % over the signal in place (x(:, c) would copy it).
  allfinite = isfinite(sum(x, 1));
  for c = 1:nch
    [f0(:, c), ap(:, c), pv(:, c)] = track_channel(x, c, g, opt, fs, allfinite(c));
  end
end

function prime_heap()
  % Once per session, one large block is made and freed. The C library
  % then serves blocks up to that size from its heap and keeps that much
  % freed memory for reuse, instead of handing each chunk's work arrays
  % back to the system at every call and faulting them in afresh at the
  % next (which costs short calls more than their own work).
  persistent done
  if isempty(done)
    block = zeros(2^19, 1);                  % 4 MB
    clear block
    done = true;
  end
end

% ---------------------------------------------------------------------------
% Parameters of the voicing and path costs (calibrated on synthetic speech).

function p = tuning()
  % Calibrated on synthetic speech-like signals (male, female and child
  % phrases, sharp onsets, vibrato, glides, strong second harmonics; 8, 16
  % and 44.1 kHz; clean, white and babble noise from 20 to 0 dB).
  p.ncand = 8;          % candidates kept per frame
  p.octave = 0.02;      % cost per octave of period above the shortest searched
  p.jump = 2.4;         % cost per unit change of log-period between frames
  p.vuc = 0.3;          % cost of a change between voiced and unvoiced
  p.vthr = 0.4;         % strength of the unvoiced state at full level
  p.lfloor = 12;        % dB below the loud parts where level starts to count
  p.lslope = 0.05;      % unvoiced strength added per dB below that
  p.loud = 0.95;        % quantile of frame levels taken as the loud parts
  p.temp = 0.3;         % scale of the path margin in the voicing probability
  p.rate = 6000;        % lowest rate of the coarse pass, Hz
  p.chunk = 256;        % frames per chunk (work arrays of a few hundred kB)
  p.finechunk = 1024;   % frames per chunk of the fine pass (large enough
                        % for the difference kernel to share among threads)
end

% ---------------------------------------------------------------------------
% Input checks.

function x = check_signal(x)
  if ~isnumeric(x)
    error('lagkit:track:signal', ...
          'lagkit_track: X should be a real numeric vector or matrix, got a %s', class(x));
  end
  if ~isreal(x)
    error('lagkit:track:complex', ...
          'lagkit_track: X should be real, got complex values');
  end
  if ndims(x) > 2
    error('lagkit:track:signal', ...
          'lagkit_track: X should be a vector or a matrix with one channel per column, got %d dimensions', ndims(x));
  end
  if isrow(x)
    x = x.';
  elseif size(x, 1) > 1 && size(x, 1) < size(x, 2)
    error('lagkit:track:orientation', ...
          ['lagkit_track: X has %d rows and %d columns; channels go in columns, ' ...
           'one row per sample (transpose X)'], size(x, 1), size(x, 2));
  end
end

function fs = check_rate(fs)
  if ~isnumeric(fs) || ~isreal(fs) || ~isscalar(fs) || ~isfinite(fs) || ~(fs > 0)
    error('lagkit:track:fs', ...
          'lagkit_track: FS should be a finite positive number (the sampling rate in Hz)');
  end
  fs = double(fs);
end

function opt = parse_options(args, fs)
  names = {'Lowest', 'Highest', 'Hop', 'Window', 'Voicing'};
  opt = struct('lowest', 50, 'highest', [], 'hop', 0.005, 'window', [], 'voicing', 0.5);
  if mod(numel(args), 2) ~= 0
    error('lagkit:track:options', ...
          'lagkit_track: options come in name, value pairs; the last name has no value');
  end
  for i = 1:2:numel(args)
    name = args{i};
    if ~ischar(name) || ~isrow(name)
      error('lagkit:track:options', ...
            'lagkit_track: option %d should be a name (one of %s)', (i + 1) / 2, strjoin(names, ', '));
    end
    k = find(strcmpi(name, names));
    if isempty(k)
      error('lagkit:track:unknownOption', ...
            'lagkit_track: unknown option ''%s''; the options are %s', name, strjoin(names, ', '));
    end
    value = args{i + 1};
    if strcmp(names{k}, 'Window') && isempty(value)
      continue;                                 % the default window
    end
    if ~isnumeric(value) || ~isreal(value) || ~isscalar(value) || ~isfinite(value)
      error(['lagkit:track:' lower(names{k})], ...
            'lagkit_track: %s should be a finite real number, got %s', names{k}, describe(value));
    end
    opt.(lower(names{k})) = double(value);
  end
  if isempty(opt.highest)
    opt.highest = min(1000, fs / 2);
  end
  if ~(opt.lowest > 0)
    error('lagkit:track:lowest', 'lagkit_track: Lowest should be above 0 Hz, got %g', opt.lowest);
  end
  if ~(opt.highest > opt.lowest)
    error('lagkit:track:highest', ...
          'lagkit_track: Highest should be above Lowest (%g Hz), got %g', opt.lowest, opt.highest);
  end
  if opt.highest > fs / 2
    error('lagkit:track:highest', ...
          'lagkit_track: Highest should be at most fs/2 (%g Hz), got %g', fs / 2, opt.highest);
  end
  if ~(opt.hop > 0)
    error('lagkit:track:hop', 'lagkit_track: Hop should be above 0 s, got %g', opt.hop);
  end
  if isempty(opt.window)
    opt.window = 1.5 / opt.lowest;
  elseif ~(opt.window > 0)
    error('lagkit:track:window', 'lagkit_track: Window should be above 0 s, got %g', opt.window);
  end
  if ~(opt.voicing >= 0 && opt.voicing <= 1)
    error('lagkit:track:voicing', ...
          'lagkit_track: Voicing should be a probability from 0 to 1, got %g', opt.voicing);
  end
end

function s = describe(v)
  if ischar(v)
    s = sprintf('''%s''', v);
  elseif isempty(v)
    s = 'an empty value';
  elseif ~isscalar(v)
    s = sprintf('a %s array', mat2str(size(v)));
  elseif ~isnumeric(v)
    s = sprintf('a %s', class(v));
  elseif ~isreal(v)
    s = 'a complex number';
  else
    s = num2str(v);
  end
end

% ---------------------------------------------------------------------------
% Frame geometry, in full-rate and coarse samples.

function g = geometry(fs, opt, hop, win, n)
  % The geometry but for the frame count depends on the rate and options
  % alone: the last one is kept, which spares short calls its design.
  persistent key last
  k = [fs, opt.lowest, opt.highest, hop, win];
  if ~isequal(k, key)
    last = design(fs, opt, hop, win);
    key = k;
  end
  g = last;
  g.nf = max(0, floor((n - 2 * g.R - 1) / hop) + 1);
end

function g = design(fs, opt, hop, win)
  p = tuning();
  g.hop = hop;
  g.win = win;
  g.lagmin = fs / opt.highest;               % period range, full rate
  g.lagmax = fs / opt.lowest;
  g.q = max(1, floor(fs / max(p.rate, 6 * opt.highest)));   % decimation factor
  q = g.q;
  g.h = 4 * q * (q > 1);                     % half length of the low-pass filter
  if q > 1
    k = (-g.h:g.h);
    fc = 0.4 / q;                            % cut-off, cycles per sample
    b = 2 * fc * sinc_(2 * fc * k) .* (0.54 + 0.46 * cos(pi * k / (g.h + 1)));
    b = b / sum(b);
    g.bq = reshape([b, zeros(1, q * ceil(numel(b) / q) - numel(b))], q, []);
  else
    g.bq = 1;
  end
  % Weights of the half-lag interpolation: a Hann-windowed sinc over 8 lags.
  k = (-3:4) - 0.5;
  g.half = sinc_(k) .* (0.5 + 0.5 * cos(pi * k / 4.5));
  g.half = g.half / sum(g.half);
  % Coarse lags: 0 (the level) and every lag around the period range.
  g.clo = max(1, floor(g.lagmin / q) - 1);
  g.chi = ceil(g.lagmax / q) + 1;
  g.clags = [0, g.clo:g.chi].';
  % The coarse window is made of nbc blocks of bc coarse samples, each
  % block summed once on a fixed grid and shared by the windows that hold
  % it; a frame's window takes the blocks nearest its own place.
  g.bc = max(1, round(hop / q));
  g.nbc = max(1, round(win / q / g.bc));
  g.cwin = g.nbc * g.bc;
  % Fine lags: 2r+1 lags around the chosen coarse period.
  g.r = 2;
  g.flo = max(1, floor(g.lagmin) - 1);
  g.fhi = ceil(g.lagmax) + 1;
  % Frame j (from 0) is centred on sample c0 + j*hop. The fine pass puts
  % the window and its lagged copy symmetrically about the centre, for the
  % lag it measures; the coarse pass for its longest lag, to the nearest
  % block. Both stay within R samples of the centre; the first frame is the
  % first whose reach starts within the signal.
  g.R = max(ceil((win + g.fhi) / 2) + 1, ...
            ceil((g.cwin + g.chi + g.bc) * q / 2) + q + g.h + 1);
  g.c0 = g.R;
  g.p = p;
end

function y = sinc_(x)
  y = ones(size(x));
  k = x ~= 0;
  y(k) = sin(pi * x(k)) ./ (pi * x(k));
end

% ---------------------------------------------------------------------------
% One channel.

function [f0, ap, pv] = track_channel(x, c, g, opt, fs, allfinite)
  p = g.p;
  nf = g.nf;
  K = p.ncand;
  V = -Inf(K, nf);                           % candidate strengths
  LL = zeros(K, nf);                         % candidate log-periods
  E = zeros(1, nf);                          % frame levels (coarse power)
  bad = false(1, nf);                        % frames reaching non-finite samples
  if allfinite
    g.nonfin = zeros(0, 1);
  else
    g.nonfin = nonfinite(x, c);
  end
  for j0 = 0:p.chunk:nf-1
    j = j0:min(j0 + p.chunk, nf) - 1;
    [V(:, j + 1), LL(:, j + 1), E(j + 1), bad(j + 1)] = coarse_chunk(x, c, j, g, opt, fs);
  end

  % Level relative to the loud parts of the recording (frames reaching
  % non-finite samples left out), pushing quiet frames to unvoiced.
  lev = E(~bad & E > 0);
  if isempty(lev)
    ref = 0;
  else
    lev = sort(lev);
    ref = lev(max(1, ceil(p.loud * numel(lev))));
  end
  rel = 10 * log10(max(E, realmin) / max(ref, realmin));
  U = p.vthr + p.lslope * max(0, -rel - p.lfloor);
  V(:, bad) = -Inf;

  [B, M] = framepath(V, LL, U, p.jump, p.vuc);
  pv = (1 ./ (1 + exp(-M / p.temp))).';
  pv(B == 0) = 0;

  % Fine pass at the chosen candidates.
  lagc = NaN(1, nf);
  has = B > 0;
  idx = find(has);
  lagc(has) = exp(LL(sub2ind([K, nf], B(has), idx)));
  lagf = NaN(nf, 1);
  ap = ones(nf, 1);
  for j0 = 0:p.finechunk:nf-1
    j = j0:min(j0 + p.finechunk, nf) - 1;
    j = j(has(j + 1));
    if ~isempty(j)
      [lagf(j + 1), ap(j + 1)] = fine_chunk(x, c, j, lagc(j + 1), g);
    end
  end
  ap(bad) = NaN;
  lagf = min(max(lagf, g.lagmin), g.lagmax);
  f0 = fs ./ lagf;
  f0(~(pv >= opt.voicing & has.')) = NaN;
end

function k = nonfinite(x, c)
  % Places of the non-finite samples of channel c (0-based, ascending),
  % scanned a block at a time, so that no temporary grows with the
  % recording.
  n = size(x, 1);
  blk = 65536;
  k = cell(ceil(n / blk), 1);
  for a = 0:blk:n-1
    b = min(a + blk, n);
    k{a / blk + 1} = find(~isfinite(x(a + 1 : b, c))) + (a - 1);
  end
  k = vertcat(k{:}, zeros(0, 1));
end

function seg = segment(x, c, a, b, nonfin)
  % Samples a..b-1 (0-based) of channel c as doubles, zero outside the
  % signal and in place of the non-finite samples at nonfin (0-based).
  n = size(x, 1);
  if a >= 0 && b <= n
    seg = double(x(a + 1 : b, c));
  else
    seg = zeros(b - a, 1);
    ia = max(a, 0);
    ib = min(b, n);
    if ib > ia
      seg(ia - a + 1 : ib - a) = double(x(ia + 1 : ib, c));
    end
  end
  if ~isempty(nonfin)
    k = nonfin(nonfin >= a & nonfin < b);
    seg(k - a + 1) = 0;
  end
end

function [V, LL, E, bad] = coarse_chunk(x, c, j, g, opt, fs)
  % Period candidates of frames j (0-based) from the decimated signal.
  p = g.p;
  q = g.q;
  ctr = g.c0 + j * g.hop;                       % frame centres, full rate
  % The window for lag L is centred with its lagged copy on the frame: its
  % first block fb(i, :) for lag g.clags(i).
  fb = round((ctr / q - (g.cwin + g.clags) / 2) / g.bc);
  b0 = min(fb(:));
  nb = max(fb(:)) - b0 + g.nbc;                 % blocks b0 .. b0+nb-1
  m0 = b0 * g.bc;
  m1 = (b0 + nb) * g.bc + g.chi;                % coarse samples m0 .. m1-1
  a = m0 * q - g.h;
  b = (m1 - 1) * q + g.h + 1;
  seg = segment(x, c, a, b, g.nonfin);

  % Frames that reach a non-finite sample: within R of their centre.
  ra = ctr(1) - g.R;
  rb = ctr(end) + g.R + 1;
  k = g.nonfin(g.nonfin >= ra & g.nonfin < rb);
  if isempty(k)
    bad = false(1, numel(j));
  else
    nonfin = false(rb - ra, 1);
    nonfin(k - ra + 1) = true;
    cnt = [0; cumsum(nonfin)];
    lo = ctr - g.R - ra;
    bad = (cnt(lo + 2 * g.R + 2) - cnt(lo + 1)).' > 0;
  end

  % Low-pass filter and decimate: xc(m) = sum over k of b(k) seg(m*q + k),
  % taken q taps at a time from the signal laid out q samples a column.
  nc = m1 - m0;
  if q > 1
    R = columns(g.bq);
    % Each tap column is summed over all columns of X and the wanted
    % stretch taken after, which spares copying a shifted X per tap.
    X = reshape([seg; zeros(q * (nc + R - 1) - numel(seg), 1)], q, nc + R - 1);
    S = sum(g.bq(:, 1) .* X, 1);
    xc = S(1:nc);
    for r = 2:R
      S = sum(g.bq(:, r) .* X, 1);
      xc = xc + S(r:r+nc-1);
    end
    xc = xc.';
  else
    xc = seg;
  end

  % Block sums, then each window the sum of its own blocks.
  [Db, Pb] = framediff(xc, (0:nb-1) * g.bc, g.bc, g.clags);
  ns = nb - g.nbc + 1;                          % windows starting at each block
  Ds = Db(:, 1:ns);
  Ps = Pb(:, 1:ns);
  for i = 1:g.nbc-1
    Ds = Ds + Db(:, 1+i : ns+i);
    Ps = Ps + Pb(:, 1+i : ns+i);
  end
  nl = numel(g.clags);
  idx = (1:nl).' + (fb - b0) * nl;
  D = Ds(idx);
  P = Ps(idx);
  E = P(1, :) / (2 * g.cwin);
  P = P(2:end, :);
  A = D(2:end, :) ./ P;
  A(P == 0) = 1;
  lags = g.clags(2:end);

  % Interior local minima between the period bounds: dip k at row ii(k)
  % (linear index into A) of frame jj(k), in order of frame then lag.
  nl = rows(A);
  inrange = find(lags * q >= g.lagmin - q & lags * q <= g.lagmax + q);
  inrange = inrange(inrange > 1 & inrange < nl);
  r0 = inrange(1); r1 = inrange(end);
  M = A(r0:r1, :);
  isdip = M <= A(r0-1:r1-1, :) & M < A(r0+1:r1+1, :);
  [ri, jj] = find(isdip);
  ii = ri + r0 - 1 + (jj - 1) * nl;
  nfc = numel(j);
  K = p.ncand;
  V = -Inf(K, nfc);
  LL = zeros(K, nfc);
  if isempty(ii)
    return;
  end
  % Each dip refined on a grid of half lags: d/p half a lag either side,
  % interpolated from 8 neighbours by a windowed sinc (the difference of a
  % band-limited signal is band-limited in the lag), then a parabola
  % through the lowest of the three and its neighbours on that grid.
  row = ri + r0 - 1;
  col = (jj - 1) * nl;
  Ah = zeros(numel(ii), 5);                     % lags -1, -1/2, 0, 1/2, 1
  Ah(:, 1) = A(ii - 1); Ah(:, 3) = A(ii); Ah(:, 5) = A(ii + 1);
  k = min(max(row + (-4:4), 1), nl) + col;      % rows -4 .. 4 around each dip
  Ak = reshape(A(k), size(k));                  % a 9-vector when one dip: keep its row
  Ah(:, 4) = sum(g.half .* Ak(:, 2:9), 2);
  Ah(:, 2) = sum(g.half .* Ak(:, 1:8), 2);
  [~, c] = min(Ah(:, 2:4), [], 2);
  c = c + 1;
  e = sub2ind(size(Ah), (1:numel(ii)).', c);
  l = Ah(e - numel(ii)); m = Ah(e); r = Ah(e + numel(ii));
  den = l - 2 * m + r;
  d = zeros(size(m));
  nz = den > 0;
  d(nz) = (l(nz) - r(nz)) ./ (2 * den(nz));
  d = max(-1, min(1, d));
  val = max(0, m - (l - r) .* d / 4);
  lag = (lags(row) + (c - 3 + d) / 2) * q;
  lag = min(max(lag, g.lagmin), g.lagmax);
  % Noise leaves the dips at every multiple of the period about equally
  % deep: longer periods pay a small cost per octave, and each frame keeps
  % its K best dips by that measure.
  score = val + p.octave * log2(lag / g.lagmin);
  % Scores lie within [0, 10): one sort on frame + score / 10 orders the
  % dips by frame, best first.
  % The dips come in order of frame (jj ascending), so the sorted order
  % keeps each frame's dips together where they were, and a frame's rank
  % counts from the first of its dips.
  [~, o] = sort(jj + min(score, 9) / 10);
  nd = numel(jj);
  start = [true; jj(2:end) ~= jj(1:end-1)];
  first = find(start);
  rank = (1:nd).' - first(cumsum(start));
  keep = o(rank < K);
  kr = rank(rank < K) + 1;
  idx = kr + (jj(keep) - 1) * K;
  V(idx) = 1 - score(keep);
  LL(idx) = log(lag(keep));
  V(:, bad) = -Inf;
end

function [lagf, ap] = fine_chunk(x, c, j, lagc, g)
  % Period and aperiodicity at full rate, at lags near lagc, frames j: the
  % lowest of 2r+1 lags around it, refined by a parabola; where the lowest
  % is at either end, the lags move on to centre it, twice at most.
  r = g.r;
  nl = 2 * r + 1;
  ctr = round(lagc);
  lagf = zeros(numel(j), 1);
  ap = zeros(numel(j), 1);
  todo = 1:numel(j);
  for pass = 1:3
    ctr(todo) = min(max(ctr(todo), g.flo + r), g.fhi - r);
    [m, i, A, L] = fine_lags(x, c, j(todo), ctr(todo), g);
    col = (0:numel(todo)-1) * nl;
    d = zeros(size(m));
    val = m;
    in = i > 1 & i < nl;
    ii = i(in) + col(in);
    lft = A(ii - 1); rgt = A(ii + 1);
    den = lft - 2 * m(in) + rgt;
    dd = zeros(size(den));
    nz = den > 0;
    dd(nz) = (lft(nz) - rgt(nz)) ./ (2 * den(nz));
    d(in) = dd;
    val(in) = m(in) - (lft - rgt) .* dd / 4;
    lagf(todo) = L(i + col) + d;
    ap(todo) = max(0, val);
    % Lowest at an end that the period bounds leave room to move past.
    edge = ~in & ((i == 1 & ctr(todo) > g.flo + r) | (i == nl & ctr(todo) < g.fhi - r));
    if ~any(edge)
      break;
    end
    ctr(todo(edge)) = L(i(edge) + col(edge));
    todo = todo(edge);
  end
end

function [m, i, A, L] = fine_lags(x, c, j, ctr, g)
  % d/p at lags ctr-r .. ctr+r of frames j, the window and its lagged copy
  % centred on the frame for lag ctr; its lowest value m, at row i.
  r = g.r;
  L = ctr + (-r:r).';                           % (2r+1)-by-nf lags
  s = g.c0 + j * g.hop - round((g.win + ctr) / 2);   % window starts
  a = min(s);
  b = max(s + g.win + ctr + r) + 1;
  seg = segment(x, c, a, b, g.nonfin);
  [D, P] = framediff(seg, s - a, g.win, L);
  A = D ./ P;
  A(P == 0) = 1;
  [m, i] = min(A, [], 1);
end
