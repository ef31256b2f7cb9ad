function lagkit_demo(wav, png)
% LAGKIT_DEMO  Tracks the fundamental of synthetic signals and of recorded
% speech with lagkit_track, prints a table, plots the tracks, then shows each
% module on a small worked example.
%
%   lagkit_demo                 speech from Debian's asterisk-core-sounds-en-wav
%   lagkit_demo(WAV)            speech from the WAV file WAV instead
%   lagkit_demo(WAV, PNG)       writes the plot to PNG (default lagkit_demo.png)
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
  [gf0, ~, gt] = track_row('glide 100-300 Hz', glide, fs);
  noisy = glide + randn(size(glide)) * sqrt(mean(glide .^ 2) / 10);
  [nf0, ~, nt] = track_row('glide, 10 dB SNR, relative', noisy, fs, 'Relative', true);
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
    [f0, ap, t] = track_row([name ext], y, yfs);
    speech{end + 1} = struct('name', [name ext], 'y', y, 'fs', yfs, ...
                             'f0', f0, 'ap', ap, 't', t);
  end
  if isempty(files)
    fprintf('(no speech: install asterisk-core-sounds-en-wav or name a WAV file)\n');
  end
  fprintf('\nvoiced: frames whose aperiodicity is at most the voicing limit 0.35\n');

  plot_tracks(png, gt, gf0, nt, nf0, speech);
  fprintf('plot written to %s\n\n', png);

  module_examples();
end

function x = harmonics(phase, fmax, fs)
  % Harmonics up to 0.9 of the Nyquist frequency, amplitude 1/h.
  h = 1:floor(0.9 * fs / 2 / fmax);
  x = sin(bsxfun(@plus, phase * h, 2 * pi * rand(1, numel(h)))) * (1 ./ h)';
end

function [f0, ap, t] = track_row(name, x, fs, varargin)
  tic;
  [f0, ap, t] = lagkit_track(x, fs, varargin{:});
  took = toc;
  v = ~isnan(f0);
  med = NaN;
  if any(v)
    med = median(f0(v));
  end
  if isnan(med)
    medtext = '-';
  else
    medtext = sprintf('%.1f Hz', med);
  end
  fprintf('%-28s %8.2f %7d %7d %10s %6.0f ms\n', name, numel(x) / fs, ...
          numel(t), sum(v), medtext, 1000 * took);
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

function plot_tracks(png, gt, gf0, nt, nf0, speech)
  in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  if in_octave
    % Headless plotting through gnuplot straight to PNG (no Ghostscript
    % needed); its notices about gnuplot and Ghostscript are noise here.
    warning('off', 'Octave:gnuplot-graphics');
    warning('off', 'print:nogs');
    graphics_toolkit('gnuplot');
  end
  fig = figure('visible', 'off', 'defaultaxesfontsize', 7, ...
               'defaulttextfontsize', 7);
  nrow = 1 + 2 * min(1, numel(speech));

  subplot(nrow, 1, 1);
  plot(gt, 100 * 3 .^ gt, 'k-', gt, gf0, 'b.', nt, nf0, 'ro');
  legend('true f0', 'clean', '10 dB SNR', 'location', 'northwest');
  ylabel('f0 (Hz)');
  title('glide from 100 to 300 Hz in 1 s (time in s)');

  if ~isempty(speech)
    s = speech{1};
    subplot(nrow, 1, 2);
    plot((0:numel(s.y) - 1) / s.fs, s.y, 'color', [0.5 0.5 0.5]);
    xlim([0, numel(s.y) / s.fs]);
    ylabel('signal');
    title(['speech: ', strrep(s.name, '_', '\_')]);
    subplot(nrow, 1, 3);
    plot(s.t, s.f0, 'b.');
    xlim([0, numel(s.y) / s.fs]);
    xlabel('time (s)');
    ylabel('f0 (Hz)');
  end

  if in_octave
    print(fig, '-dpngcairo', '-S1000,800', png);
  else
    set(fig, 'PaperPosition', [0 0 9 9]);
    print(fig, '-dpng', '-r100', png);
  end
  close(fig);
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
