% Writes the cluster test's recordings: octave-cli make_corpus.m FILE ...
% File k is a 16 kHz mono tone of three harmonics at its own fundamental,
% 0.3 s plus 0.05 s per k, with a quiet start, so that every output differs.
files = argv ();
fs = 16000;
for k = 1:numel (files)
  f0 = 90 + 35 * k;
  t = (0:round (fs * (0.3 + 0.05 * k)) - 1)' / fs;
  x = 0.5 * sin (2*pi*f0*t) + 0.25 * sin (2*pi*2*f0*t + 0.3) + 0.1 * sin (2*pi*3*f0*t + 1);
  x(t < 0.05) = 0;
  audiowrite (files{k}, x, fs);
end
