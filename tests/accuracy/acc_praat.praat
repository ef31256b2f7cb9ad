# Tracks every WAV file named in a list with Pitch (ac) and Pitch (cc) and
# writes, beside each, <file>.ac.txt and <file>.cc.txt: one line per frame,
# time and f0 in Hz (0 where unvoiced).
# Each line of the list: floor ceiling file (the range in Hz, then the file
# name, which may hold spaces).
# Usage: praat --run acc_praat.praat list.txt step
form Pitch of a list of files
  sentence list list.txt
  real step 0.005
endform

lines$ = readFile$ (list$)
while length (lines$) > 0
  nl = index (lines$, newline$)
  if nl = 0
    line$ = lines$
    lines$ = ""
  else
    line$ = left$ (lines$, nl - 1)
    lines$ = mid$ (lines$, nl + 1, length (lines$) - nl)
  endif
  if length (line$) > 0
    sp = index (line$, " ")
    floor = number (left$ (line$, sp - 1))
    line$ = mid$ (line$, sp + 1, length (line$) - sp)
    sp = index (line$, " ")
    ceiling = number (left$ (line$, sp - 1))
    file$ = mid$ (line$, sp + 1, length (line$) - sp)
    sound = Read from file: file$
    for m to 2
      selectObject: sound
      if m = 1
        pitch = To Pitch (ac): step, floor, 15, "no", 0.03, 0.45, 0.01, 0.35, 0.14, ceiling
        out$ = file$ + ".ac.txt"
      else
        pitch = To Pitch (cc): step, floor, 15, "no", 0.03, 0.45, 0.01, 0.35, 0.14, ceiling
        out$ = file$ + ".cc.txt"
      endif
      n = Get number of frames
      text$ = ""
      for i to n
        t = Get time from frame number: i
        f = Get value in frame: i, "Hertz"
        if f = undefined
          f = 0
        endif
        text$ = text$ + fixed$ (t, 6) + " " + fixed$ (f, 4) + newline$
      endfor
      writeFile: out$, text$
      removeObject: pitch
    endfor
    removeObject: sound
  endif
endwhile
