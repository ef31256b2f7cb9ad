function lagkit_accuracy(nseeds)
% LAGKIT_ACCURACY  Prints the accuracy of lagkit_track on signals of known
% fundamental at 16 kHz, over NSEEDS draws of random phases and noise
% (default 5): per signal the worst gross error rate (frames more than 20 %
% off, unperiodic verdicts included), the worst median relative error of the
% other frames, the fraction of frames judged unperiodic, and the time.
%
%   Run from the repository with the built module files on the path:
%     octave-cli --eval "addpath build/octave toolbox tests/accuracy; lagkit_accuracy"

  if nargin < 1
    nseeds = 5;
  end
  fs = 16000;
  sets = {'clean', [], false; '10 dB, absolute pick', 10, false; ...
          '10 dB, relative pick', 10, true};
  fprintf('%-22s %-7s %9s %12s %11s %8s\n', 'set', 'signal', 'gross', ...
          'median err', 'unperiodic', 'time');
  for s = 1:size(sets, 1)
    for f = [80 150 220 440 700 0]
      gross = 0; medrel = 0; unper = 0; took = 0;
      for seed = 1:nseeds
        rng(seed);
        [x, truef] = test_signal(f, fs);
        if ~isempty(sets{s, 2})
          x = x + randn(size(x)) * sqrt(mean(x .^ 2) / 10 ^ (sets{s, 2} / 10));
        end
        tic;
        [f0, ~, t] = lagkit_track(x, fs, 'Relative', sets{s, 3});
        took = took + toc;
        tf = truef(t);
        rel = abs(f0 - tf) ./ tf;
        bad = isnan(f0) | rel > 0.2;
        gross = max(gross, mean(bad));
        if any(~bad)
          medrel = max(medrel, median(rel(~bad)));
        end
        unper = max(unper, mean(isnan(f0)));
      end
      if f > 0
        name = sprintf('%d Hz', f);
      else
        name = 'glide';
      end
      fprintf('%-22s %-7s %8.2f%% %11.3f%% %10.1f%% %5.1f ms\n', sets{s, 1}, ...
              name, 100 * gross, 100 * medrel, 100 * unper, 1000 * took / nseeds);
    end
  end
  for relative = [false true]
    unper = [0 0];
    for seed = 1:nseeds
      rng(seed);
      f0 = lagkit_track(zeros(fs / 2, 1), fs, 'Relative', relative);
      unper(1) = unper(1) + mean(isnan(f0)) / nseeds;
      f0 = lagkit_track(randn(fs / 2, 1), fs, 'Relative', relative);
      unper(2) = unper(2) + mean(isnan(f0)) / nseeds;
    end
    fprintf('relative pick %d: unperiodic frames: silence %.1f%%, white noise %.1f%%\n', ...
            relative, 100 * unper(1), 100 * unper(2));
  end
end

function [x, truef] = test_signal(f0, fs)
  % Harmonic complex of f0 Hz, 0.5 s (or, for f0 = 0, a glide from 100 to
  % 300 Hz in 1 s): harmonics up to 0.9 Nyquist, amplitude 1/h, random phases.
  if f0 > 0
    t = (0:fs / 2 - 1)' / fs;
    phase = 2 * pi * f0 * t;
    fmax = f0;
    truef = @(tt) f0 * ones(size(tt));
  else
    t = (0:fs - 1)' / fs;
    k = log(3);
    phase = 2 * pi * 100 * (exp(k * t) - 1) / k;
    fmax = 300;
    truef = @(tt) 100 * exp(k * tt);
  end
  h = 1:floor(0.9 * fs / 2 / fmax);
  x = sin(bsxfun(@plus, phase * h, 2 * pi * rand(1, numel(h)))) * (1 ./ h)';
end
