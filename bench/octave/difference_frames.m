## D = difference_frames (): 882 lags by 1378 frames (one second at 44.1
## kHz) of the cumulative-mean normalised squared-difference function of a
## mix of sines, built with lagsqdist and meanratio: the input of the period
## pickers and of vertexfit in the comparisons.
function D = difference_frames ()
  t = (0:44100 + 1023)' / 44100;
  x = 0.5 * sin (2 * pi * 220 * t) + 0.3 * sin (2 * pi * 331 * t + 1) + 0.1 * sin (2 * pi * 1250 * t);
  R = zeros (1378, 882);
  lagsqdist (x, x, R, [zeros(1, 882); 0:881], 32);
  D = R.' * 1;
  meanratio (D);
endfunction
