## -*- texinfo -*-
## @deftypefn {} {} bench_track_signal (@var{dir}, @var{lengths})
## Writes speech-like recordings at 44.1 kHz (32-bit float WAV) of each of
## @var{lengths} seconds into @var{dir}, as @file{speech_<length>.wav}: male,
## female and child phrases of the accuracy harness (acc_signal) one after
## another, 60 s of them repeated as often as needed. Deterministic.
## @end deftypefn

function bench_track_signal (dir, lengths)
  fs = 44100;
  kinds = {"male", "female", "child"};
  x = zeros (0, 1);
  seed = 0;
  while (numel (x) < min (max (lengths), 60) * fs)
    seed += 1;
    x = [x; acc_signal(kinds{mod (seed, 3) + 1}, fs, 1000 + seed)];
  endwhile
  x = 0.9 * x / max (abs (x));
  for len = lengths(:)'
    n = round (len * fs);
    y = repmat (x, ceil (n / numel (x)), 1)(1:n);
    audiowrite (fullfile (dir, sprintf ("speech_%d.wav", len)), y, fs, "BitsPerSample", 32);
  endfor
endfunction
