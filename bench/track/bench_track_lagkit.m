function bench_track_lagkit(file, reps)
%BENCH_TRACK_LAGKIT Times lagkit_track on the samples of FILE in memory.
%   bench_track_lagkit(FILE, REPS) runs lagkit_track REPS times with the
%   range and hop the peers are given (60-600 Hz, 5 ms), each timed by
%   tic/toc around the call alone, and prints the times in seconds, one a
%   line. An untimed call on the first 0.1 s comes first, so that loading
%   and parsing the functions is not counted.
[x, fs] = audioread(file);
f0 = lagkit_track(x(1:min(end, round(0.1 * fs))), fs, 'Lowest', 60, 'Highest', 600, 'Hop', 0.005);
for r = 1:reps
  t0 = tic;
  f0 = lagkit_track(x, fs, 'Lowest', 60, 'Highest', 600, 'Hop', 0.005);
  fprintf('%.6f\n', toc(t0));
  clear f0
end
