function lagkit_demo(wav, png)
% LAGKIT_DEMO  Tracks the fundamental of synthetic signals and of recorded
% speech with lagkit_track, prints a table, plots the tracks, then shows each
% module on a small worked example.
%
%   lagkit_demo                 speech from Debian's asterisk-core-sounds-en-wav
%   lagkit_demo(WAV)            speech from the WAV file WAV instead
%   lagkit_demo(WAV, PNG)       writes the plot to PNG (default lagkit_demo.png)
%
%   The plot has one column per signal: the glide from 100 to 300 Hz, clean
%   and at 10 dB SNR, with each track's error against the true f0 in cents
%   below it; then each recording, its f0 track above its aperiodicity
%   (and voicing probability, where lagkit_track gives one).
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

  % Synthetic signals of known fundamental: harmonic complexes (amplitude 1/h,
  % random phases), an exponential glide, the glide in noise, white noise.
  fs = 16000;
  rng(1);
  tt = (0:fs-1)' / fs;                       % one second
  tones = [80 220 700];
  for f = tones
    x = harmonics(2 * pi * f * tt, f, fs);
    track_row(sprintf('tone %g Hz', f), x, fs);
  end
  k = log(3);                                % 100 Hz to 300 Hz in 1 s
  glide = harmonics(2 * pi * 100 * (exp(k * tt) - 1) / k, 300, fs);
  g.clean = track_row('glide 100-300 Hz', glide, fs);
  noisy = glide + randn(size(glide)) * sqrt(mean(glide .^ 2) / 10);
  g.noisy = track_row('glide, 10 dB SNR', noisy, fs);
  g.truth = @(t) 100 * 3 .^ t;               % the glide's f0 at time t
  track_row('white noise', randn(fs, 1), fs);
  track_row('silence', zeros(fs, 1), fs);

  % Recorded speech.
  if isempty(wav)
    files = default_speech();
  else
    files = {wav};
  end
  speech = {};
  for i = 1:numel(files)
    [y, yfs] = audioread(files{i});
    y = mean(y, 2);                          % mix stereo down
    [~, name, ext] = fileparts(files{i});
    r = track_row([name ext], y, yfs);
    r.name = [name ext];
    r.seconds = numel(y) / yfs;
    speech{end + 1} = r;
  end
  if isempty(files)
    fprintf('(no speech: install asterisk-core-sounds-en-wav or name a WAV file)\n');
  end
  fprintf('\nvoiced: frames whose voicing probability is at least 0.5 (option Voicing)\n');

  plot_tracks(png, g, speech);
  fprintf('plot written to %s\n\n', png);

  module_examples();
end

function x = harmonics(phase, fmax, fs)
  % Harmonics up to 0.9 of the Nyquist frequency, amplitude 1/h.
  h = 1:floor(0.9 * fs / 2 / fmax);
  x = sin(bsxfun(@plus, phase * h, 2 * pi * rand(1, numel(h)))) * (1 ./ h)';
end

function r = track_row(name, x, fs, varargin)
  % Tracks x and prints one row of the table. r holds the track as columns:
  % f0, ap, t and pv (voicing probability).
  tic;
  [f0, ap, t, pv] = lagkit_track(x, fs, varargin{:});
  took = toc;
  r.pv = pv(:);
  r.f0 = f0(:);
  r.ap = ap(:);
  r.t = t(:);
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

function plot_tracks(png, g, speech)
  % One column per signal: the glide, then each recording. Top row: the f0
  % tracks; bottom row: for the glide, each track's error against the true
  % f0 in cents; for a recording, the aperiodicity (and the voicing
  % probability, where the tracker gives one) under its track. Only the top
  % row has titles, so no title sits over another panel's axis.
  in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  if in_octave
    % Headless plotting through gnuplot straight to PNG (no Ghostscript
    % needed); its notices about gnuplot and Ghostscript are noise here.
    warning('off', 'Octave:gnuplot-graphics');
    warning('off', 'print:nogs');
    graphics_toolkit('gnuplot');
  end
  ncol = 1 + numel(speech);
  width = 500 * ncol;
  height = 720;
  % gnuplot scales text with the width of the picture.
  fs = 7 * 1000 / width;
  fig = figure('visible', 'off', 'defaultaxesfontsize', fs, ...
               'defaulttextfontsize', fs);

  subplot(2, ncol, 1);
  tc = g.clean.t;
  plot(g.noisy.t, g.noisy.f0, 'r.', tc, g.clean.f0, 'b.', tc, g.truth(tc), 'k-');
  legend('10 dB SNR', 'clean', 'true f0', 'location', 'northwest');
  legend('boxoff');
  xlim([0 1]);
  xlabel('time (s)');
  ylabel('f0 (Hz)');
  title('glide from 100 to 300 Hz');

  subplot(2, ncol, ncol + 1);
  ec = cents(g.clean.f0, g.truth(g.clean.t));
  en = cents(g.noisy.f0, g.truth(g.noisy.t));
  % Colours as in the legend above; the true f0 is the line at 0.
  plot(g.noisy.t, en, 'r.', g.clean.t, ec, 'b.', [0 1], [0 0], 'k-');
  e = [ec(~isnan(ec)); en(~isnan(en)); 0];
  span = max(max(e) - min(e), 10);
  axis([0 1 min(e) - 0.1 * span, max(e) + 0.1 * span]);
  xlabel('time (s)');
  ylabel('track - true f0 (cents)');

  for i = 1:numel(speech)
    s = speech{i};
    subplot(2, ncol, 1 + i);
    plot(s.t, s.f0, 'b.');
    v = s.f0(~isnan(s.f0));
    if ~isempty(v)
      margin = max(0.05 * (max(v) - min(v)), 5);
      ylim([min(v) - margin, max(v) + margin]);
    end
    xlim([0, s.seconds]);
    xlabel('time (s)');
    ylabel('f0 (Hz)');
    title(strrep(s.name, '_', '\_'));

    % Aperiodicity above 1 (noise, silence) is drawn at 1.
    subplot(2, ncol, ncol + 1 + i);
    ap = min(s.ap, 1);
    % The voicing decision: a frame is voiced where pv is at least 0.5.
    plot(s.t, ap, 'b.', s.t, s.pv, 'r-', [0 s.seconds], [0.5 0.5], 'k--');
    ylabel('ap (blue), voicing prob. (red)');
    text(0.01 * s.seconds, 0.5, 'voiced where pv is above', 'verticalalignment', 'bottom');
    axis([0, s.seconds, 0, 1.05]);
    set(gca, 'ytick', 0:0.2:1);
    xlabel('time (s)');
  end

  if in_octave
    print(fig, '-dpngcairo', sprintf('-S%d,%d', width, height), png);
  else
    set(fig, 'PaperPosition', [0 0 width height] / 100);
    print(fig, '-dpng', '-r100', png);
  end
  close(fig);
end

function c = cents(f0, truth)
  % Distance of f0 from the truth in cents (1200 to the octave); NaN where
  % the frame is judged unperiodic.
  c = 1200 * log2(f0 ./ truth);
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
