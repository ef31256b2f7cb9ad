function lagkit_demo(wav, png)
% LAGKIT_DEMO  Tracks the fundamental of test signals and of recorded speech
% with lagkit_track, prints a table, draws the tracks, then shows each
% module on a small worked example.
%
%   lagkit_demo                 speech from Debian's asterisk-core-sounds-en-wav
%   lagkit_demo(WAV)            speech from the WAV file WAV instead; each
%                               channel of a stereo file is tracked and
%                               drawn on its own
%   lagkit_demo(WAV, PNG)       writes the picture to PNG (default lagkit_demo.png)
%
%   The picture: across the top, the test signals of the table side by
%   side, one second each (tones of 80, 220 and 700 Hz, a glide from 100 to
%   300 Hz clean and at 10 dB SNR, white noise, silence): the true f0 as a
%   wide grey line with the track over it, each voiced frame's error in
%   cents, and the voicing probability. Below, one panel per recording and
%   channel, two a row: the track over the spectrogram (the first six
%   seconds of a longer one), and the voicing probability.
%
%   Run from the repository with the built module files on the path:
%     make demo                 (or: make demo WAV=path/to/file.wav)
%
%   See also lagkit_track, lagkit.

  if nargin < 1
    wav = '';
  end
  if nargin < 2 || isempty(png)
    png = 'lagkit_demo.png';
  end

  fprintf('lagkit demo: fundamental frequency tracking (lagkit_track)\n\n');
  fprintf('%-28s %8s %7s %7s %10s %9s\n', 'signal', 'seconds', 'frames', ...
          'voiced', 'median f0', 'time');

  % Test signals of one second with their true f0 per sample (NaN: none):
  % harmonic complexes (amplitude 1/h, random phases), an exponential
  % glide, the glide in white noise, white noise, silence.
  fs = 16000;
  rng(1);
  tt = (0:fs-1)' / fs;
  none = NaN(fs, 1);
  tests = {};
  for f = [80 220 700]
    tests{end + 1} = test_case(sprintf('tone %g Hz', f), sprintf('%g Hz', f), ...
                               harmonics(2 * pi * f * tt, f, fs), f + 0 * tt, fs);
  end
  k = log(3);                                % 100 Hz to 300 Hz in 1 s
  glide = harmonics(2 * pi * 100 * (exp(k * tt) - 1) / k, 300, fs);
  tests{end + 1} = test_case('glide 100-300 Hz', 'glide', glide, 100 * 3 .^ tt, fs);
  noisy = glide + randn(size(glide)) * sqrt(mean(glide .^ 2) / 10);
  tests{end + 1} = test_case('glide, 10 dB SNR', 'glide, 10 dB SNR', noisy, 100 * 3 .^ tt, fs);
  tests{end + 1} = test_case('white noise', 'noise', randn(fs, 1), none, fs);
  tests{end + 1} = test_case('silence', 'silence', zeros(fs, 1), none, fs);
  for i = 1:numel(tests)
    tests{i}.track = track_row(tests{i}.name, tests{i}.x, fs);
  end

  % Recorded speech, each channel on its own.
  if isempty(wav)
    files = default_speech();
  else
    files = {wav};
  end
  speech = {};
  for i = 1:numel(files)
    [y, yfs] = audioread(files{i});
    [~, name, ext] = fileparts(files{i});
    name = [name ext];
    nch = size(y, 2);
    if nch > 1
      fprintf('%s: %d channels, each tracked and drawn on its own (not mixed)\n', ...
              name, nch);
    end
    for c = 1:nch
      s.name = name;
      if nch > 1
        s.name = sprintf('%s, channel %d', name, c);
      end
      s.x = y(:, c);
      s.fs = yfs;
      s.track = track_row(s.name, s.x, yfs);
      speech{end + 1} = s;
    end
  end
  if isempty(files)
    fprintf('(no speech: install asterisk-core-sounds-en-wav or name a WAV file)\n');
  end
  fprintf('\nvoiced: frames whose voicing probability is at least 0.5 (option Voicing)\n');

  draw(png, tests, speech, 0.5);
  fprintf('picture written to %s\n\n', png);

  module_examples();
end

function c = test_case(name, label, x, truth, fs)
  c.name = name;
  c.fs = fs;
  c.label = label;
  c.x = x;
  c.truth = truth;
end

function x = harmonics(phase, fmax, fs)
  % Harmonics up to 0.9 of the Nyquist frequency, amplitude 1/h.
  h = 1:floor(0.9 * fs / 2 / fmax);
  x = sin(bsxfun(@plus, phase * h, 2 * pi * rand(1, numel(h)))) * (1 ./ h)';
end

function r = track_row(name, x, fs)
  % Tracks x and prints one row of the table. r holds the track, each
  % output as one column: f0, ap, t and pv (voicing probability).
  tic;
  [f0, ap, t, pv] = lagkit_track(x, fs);
  took = toc;
  r.f0 = f0(:);
  r.ap = ap(:);
  r.t = t(:);
  r.pv = pv(:);
  v = ~isnan(r.f0);
  if any(v)
    medtext = sprintf('%.1f Hz', median(r.f0(v)));
  else
    medtext = '-';
  end
  fprintf('%-28s %8.2f %7d %7d %10s %6.0f ms\n', name, numel(x) / fs, ...
          numel(r.t), sum(v), medtext, 1000 * took);
end

function files = default_speech()
  dir0 = '/usr/share/asterisk/sounds/en_US_f_Allison';
  names = {'vm-invalid-password.wav', 'demo-congrats.wav'};
  files = {};
  for i = 1:numel(names)
    f = fullfile(dir0, names{i});
    if exist(f, 'file')
      files{end + 1} = f;
    end
  end
end

function draw(png, tests, speech, voicing)
  % The test signals across the top, side by side (true f0 and track, the
  % errors in cents, the voicing probability); below them the recordings
  % (channels), up to two a row: the track over the spectrogram, and the
  % voicing probability. Positions are in pixels from the top left.
  in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  if in_octave
    % Headless plotting through gnuplot straight to PNG (no Ghostscript
    % needed); its notices about gnuplot and Ghostscript are noise here.
    warning('off', 'Octave:gnuplot-graphics');
    warning('off', 'print:nogs');
    graphics_toolkit('gnuplot');
  end
  width = 1200;
  left = 105;                 % room for the y labels
  inner = width - left - 20;  % width of the test signals' panels
  nrec = numel(speech);
  per_row = min(2, max(nrec, 1));
  nrows = ceil(nrec / per_row);
  gap = 100;                  % between recordings side by side
  wrec = (inner - (per_row - 1) * gap) / per_row;
  hrec = 480;                 % one row of recordings: key, spectrogram, voicing
  top0 = 680;                 % where the recordings start
  height = top0 + nrows * hrec;
  % gnuplot scales text with the picture's width; MATLAB prints points.
  if in_octave
    fsz = 6600 / width;
  else
    fsz = 10;
  end
  fig = figure('visible', 'off', 'color', 'w', 'colormap', spectrogram_map(), ...
               'defaultaxesfontsize', fsz, 'defaulttextfontsize', fsz);
  L.fig = fig;
  L.width = width;
  L.height = height;

  % The test signals side by side, one second each, with NaN between them
  % so that no line joins two of them.
  n = numel(tests);
  parts = cell(n, 5);
  labels = cell(1, n);
  for i = 1:n
    r = tests{i}.track;
    tr = tests{i}.truth(round(r.t * tests{i}.fs) + 1);   % at the frame centres
    parts(i, :) = {[r.t + i - 1; NaN], [r.f0; NaN], [tr; NaN], [r.pv; NaN], ...
                   [1200 * log2(r.f0 ./ tr); NaN]};
    labels{i} = tests{i}.label;
  end
  t = cat(1, parts{:, 1});
  f0 = cat(1, parts{:, 2});
  truth = cat(1, parts{:, 3});
  pv = cat(1, parts{:, 4});
  cents = cat(1, parts{:, 5});
  bounds = 1:n-1;
  grey = [0.7 0.7 0.7];
  blue = [0 0.25 0.85];

  caption(L, left, 12, 'Test signals of 1 s at 16 kHz (the glide: 100 to 300 Hz): the true f0 and the track', 'bold');
  key(L, left, 38, {{'-', grey, 7}, 'true f0'; {'-', blue, 2}, 'lagkit_track f0'});
  ax = place(L, left, 60, inner, 210);
  semilogy(t, truth, '-', 'color', grey, 'linewidth', 7);
  hold on;
  semilogy(t, f0, '-', 'color', blue, 'linewidth', 2);
  separators(bounds, [50 1000]);
  % Where a signal has no f0, say so; a track found there would show.
  for i = 1:n
    if all(isnan(tests{i}.truth))
      text(i - 0.5, 150, 'no f0', 'horizontalalignment', 'center', 'color', [0.4 0.4 0.4]);
    end
  end
  hold off;
  axis([0 n 50 1000]);
  set(ax, 'ytick', [50 100 200 500 1000], 'yticklabel', {'50', '100', '200', '500', '1000'}, ...
      'xtick', 0.5:1:n, 'xticklabel', labels);
  ylabel('f0 (Hz)');

  % Errors: the axis holds nearly every frame (the 99th percentile of the
  % sizes); frames beyond it are drawn at its edge, in red, and counted.
  e = cents(~isnan(cents));
  lim = 5;
  if ~isempty(e)
    a = sort(abs(e));
    lim = max(lim, 1.25 * a(ceil(0.99 * numel(a))));
  end
  out = abs(cents) > lim;
  if any(out)
    caption(L, left, 322, sprintf('Error of each voiced frame: track - true f0 in cents (%d beyond the axis: red)', sum(out)), 'bold');
  else
    caption(L, left, 322, 'Error of each voiced frame: track - true f0 in cents', 'bold');
  end
  ax = place(L, left, 340, inner, 140);
  plot([0 n], [0 0], '-', 'color', grey, 'linewidth', 3);
  hold on;
  plot(t, cents, '.', 'color', blue, 'markersize', 5);
  if any(out)
    plot(t(out), lim * sign(cents(out)), 'r^', 'markerfacecolor', 'r', 'markersize', 6);
  end
  separators(bounds, [-lim lim]);
  hold off;
  axis([0 n -lim lim]);
  steps = [1 2 5] .* 10 .^ floor(log10(lim / 3));
  steps = [steps, 10 * steps];
  step = steps(find(lim ./ steps <= 3, 1));
  set(ax, 'xtick', 0.5:1:n, 'xticklabel', {}, 'ytick', -step * floor(lim / step):step:lim);
  ylabel('cents');

  caption(L, left, 497, sprintf('Voicing probability: a frame is voiced where it is at least %g (dashed)', voicing), 'bold');
  ax = place(L, left, 515, inner, 95);
  draw_voicing(t, pv, [0 n], voicing, blue);
  separators(bounds, [0 1]);
  hold off;
  set(ax, 'xtick', 0.5:1:n, 'xticklabel', labels);

  % The recordings: at most their first six seconds.
  for i = 1:nrec
    s = speech{i};
    col = mod(i - 1, per_row);
    x0 = left + col * (wrec + gap);
    y0 = top0 + floor((i - 1) / per_row) * hrec;
    seconds = numel(s.x) / s.fs;
    shown = min(6, seconds);
    r = s.track;
    keep = r.t <= shown;
    tk = r.t(keep);
    f = r.f0(keep);
    v = sort(f(~isnan(f)));

    % The frequency axis from 0 to about twice the voiced frames' usual
    % top (their 95th percentile), so that the second harmonic shows above
    % the track; frames above it (octave errors) are counted in the title.
    top = 600;
    if ~isempty(v)
      top = 50 * ceil(2.2 * v(ceil(0.95 * numel(v))) / 50);
    end
    top = min(top, s.fs / 2);
    above = sum(f > top);
    f(f > top) = NaN;

    name = s.name;
    if shown < seconds
      name = sprintf('%s: the first %g s of %.1f s', name, shown, seconds);
    end
    if above > 0
      name = sprintf('%s (%d frames above %g Hz)', name, above, top);
    end
    caption(L, x0, y0 + 12, name, 'bold');
    if col == 0
      key(L, x0, y0 + 38, {{'-', blue, 2}, 'lagkit_track f0'; {'s', [0.35 0.35 0.35], 8}, 'spectrogram (dark: loud)'});
    end
    ax = place(L, x0, y0 + 60, wrec, 220);
    [S, ft, ff] = spectrogram_db(s.x(1:round(shown * s.fs)), s.fs, top);
    imagesc(ft, ff, S, [max(S(:)) - 50, max(S(:))]);
    set(ax, 'ydir', 'normal');
    hold on;
    plot(tk, f, '-', 'color', blue, 'linewidth', 2);
    hold off;
    axis([0 shown 0 top]);
    set(ax, 'xticklabel', {});
    ylabel('frequency (Hz)');

    caption(L, x0, y0 + 297, sprintf('Voicing probability (voiced >= %g)', voicing), 'bold');
    place(L, x0, y0 + 315, wrec, 95);
    draw_voicing(tk, r.pv(keep), [0 shown], voicing, blue);
    hold off;
    xlabel('time (s)');
  end

  if in_octave
    print(fig, '-dpngcairo', sprintf('-S%d,%d', width, height), png);
  else
    set(fig, 'PaperUnits', 'inches', 'PaperPosition', [0 0 width height] / 100);
    print(fig, '-dpng', '-r100', png);
  end
  close(fig);
end

function ax = place(L, x, y, w, h)
  % Axes w by h pixels whose top left corner is x, y pixels from the
  % picture's top left.
  ax = axes('parent', L.fig, 'position', [x, L.height - y - h, w, h] ./ ...
            [L.width, L.height, L.width, L.height]);
end

function key(L, x, y, entries)
  % A legend outside every panel: one entry a row of ENTRIES, {marker or
  % line, colour, width or size} and its text, side by side from x, with
  % their middle y pixels from the top.
  ax = place(L, x, y - 10, 800, 20);
  hold on;
  for i = 1:size(entries, 1)
    style = entries{i, 1};
    at = (i - 1) * 260;
    if strcmp(style{1}, '-')
      plot([at, at + 40], [0.5 0.5], '-', 'color', style{2}, 'linewidth', style{3});
    else
      plot(at + 20, 0.5, style{1}, 'color', style{2}, 'markerfacecolor', style{2}, ...
           'markersize', style{3});
    end
    text(at + 50, 0.5, entries{i, 2}, 'verticalalignment', 'middle', 'interpreter', 'none');
  end
  hold off;
  axis([0 800 0 1]);
  set(ax, 'visible', 'off');
end

function caption(L, x, y, words, weight)
  % One line of text outside the panels, its left end x and its middle y
  % pixels from the top left.
  ax = place(L, x, y - 10, 10, 20);
  text(0, 0.5, words, 'verticalalignment', 'middle', 'interpreter', 'none', ...
       'fontweight', weight);
  axis([0 1 0 1]);
  set(ax, 'visible', 'off');
end

function separators(at, ylims)
  % Thin grey lines between the test signals.
  for b = at
    plot([b b], ylims, '-', 'color', [0.6 0.6 0.6]);
  end
end

function draw_voicing(t, pv, xlims, voicing, colour)
  % The voicing probability and the threshold from which a frame is voiced;
  % leaves hold on for further lines.
  plot(t, pv, '-', 'color', colour, 'linewidth', 1.5);
  hold on;
  plot(xlims, [voicing voicing], 'k--');
  axis([xlims -0.05 1.05]);
  set(gca, 'ytick', [0 0.5 1]);
  ylabel('pv');
end

function [S, t, f] = spectrogram_db(x, fs, top)
  % Power in dB of Hann-windowed frames of 50 ms every 10 ms, at
  % frequencies up to top in steps of at most 5 Hz: narrow enough bands to
  % show single harmonics. Fifty frames at a time, to keep the memory small.
  n = 2 * round(0.025 * fs);
  hop = max(1, round(0.01 * fs));
  nfft = 2 ^ nextpow2(max(n, fs / 5));
  w = 0.5 - 0.5 * cos(2 * pi * (0:n-1)' / n);
  if numel(x) < n
    x = [x; zeros(n - numel(x), 1)];
  end
  starts = 0:hop:numel(x) - n;
  bins = 1:min(floor(nfft / 2) + 1, ceil(top / fs * nfft) + 1);
  S = zeros(numel(bins), numel(starts));
  for k = 1:50:numel(starts)
    j = k:min(k + 49, numel(starts));
    frames_fft = fft(bsxfun(@times, x(bsxfun(@plus, (1:n)', starts(j))), w), nfft);
    S(:, j) = 10 * log10(abs(frames_fft(bins, :)) .^ 2 + 1e-20);
  end
  t = (starts + n / 2) / fs;
  f = (bins - 1) * fs / nfft;
end

function map = spectrogram_map()
  % White for silence to dark grey for the loudest harmonics, so that the
  % coloured track stands out.
  g = linspace(1, 0.2, 64)';
  map = [g g g];
end

function module_examples()
  fprintf('Each module on a small worked example\n\n');

  % lagsqdist: squared differences of a signal with lagged copies of itself.
  X = [1; 2; 4; 7; 11];
  R = zeros(3, 1);
  lagsqdist(X, X, R, [1; 0]);
  fprintf('lagsqdist: X = [%s], lag pair (1, 0): R = [%s]\n', ...
          num2str(X'), num2str(R'));

  % boxtotal: running sums over a window of 2 rows, in place.
  S = [1; 2; 3; 4; 5] * 1;
  boxtotal(S, 2);
  fprintf('boxtotal:  X = [1 2 3 4 5], N = 2: X becomes [%s]\n', num2str(S'));

  % multibox: two passes of a running mean of 2, full length.
  fprintf('multibox:  X = [1 2 3 4], SMOOTH = 2, NPASSES = 2: [%s]\n', ...
          num2str(multibox([1; 2; 3; 4], 2, 2)', '%g '));

  % vertexfit: the parabola through a dip and its neighbours.
  [v, o] = vertexfit([3; 1; 2]);
  fprintf('vertexfit: X = [3 1 2]: values [%s], offsets [%s]\n', ...
          num2str(v', '%g '), num2str(o', '%g '));

  % spanlow: the lowest value within a window of 3 around each element.
  p = spanlow([5 3 4 1 2], 3 * ones(1, 5));
  fprintf('spanlow:   X = [5 3 4 1 2], width 3: positions [%s]\n', num2str(p));

  % fracsample: values at fractional positions, written into the positions.
  q = [0.5; 1.25; -1; 2.5] * 1;
  fracsample([10; 20; 40], q);
  fprintf('fracsample: X = [10 20 40] at [0.5 1.25 -1 2.5]: [%s]\n', num2str(q', '%g '));

  % meanratio: cumulative-mean normalisation, in place.
  c = [5; 2; 4; 0; -3; 6] * 1;
  meanratio(c);
  fprintf('meanratio: X = [5 2 4 0 -3 6]: X becomes [%s]\n', num2str(c', '%g '));

  % dippick and dippick2: the first acceptable dip between rows 1 and 9.
  d = [9; 8; 7; 6; 0.4; 0.3; 0.35; 0.2; 0.25; 0.1];
  fprintf('dippick:   [9 8 7 6 0.4 0.3 0.35 0.2 0.25 0.1], rows 1 to 9\n');
  fprintf('  below 0.5: row %d; dippick2, below the minimum + 0.15: row %d\n', ...
          dippick(d, [1 10], 0.5), dippick2(d, [1 10], 0.15));
end
