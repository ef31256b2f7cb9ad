# Times To Pitch (ac) on one file: reps runs, each timed by stopwatch around
# the analysis alone; prints the times in seconds on one line.
# Usage: praat --run bench_track.praat file reps step floor ceiling
form Time Pitch (ac)
  sentence file x.wav
  natural reps 5
  real step 0.005
  real floor 50
  real ceiling 1000
endform

sound = Read from file: file$
line$ = ""
for r to reps
  selectObject: sound
  stopwatch
  pitch = To Pitch (ac): step, floor, 15, "no", 0.03, 0.45, 0.01, 0.35, 0.14, ceiling
  t = stopwatch
  line$ = line$ + fixed$ (t, 6) + " "
  removeObject: pitch
endfor
writeInfoLine: line$
