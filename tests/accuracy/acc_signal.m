## -*- texinfo -*-
## @deftypefn  {} {[@var{x}, @var{f0}] =} acc_signal (@var{kind}, @var{fs}, @var{seed})
## @deftypefnx {} {[@var{x}, @var{f0}] =} acc_signal (@var{kind}, @var{fs}, @var{seed}, @var{prompt})
## A synthetic speech-like signal of known fundamental, and its truth.
##
## @var{x} is a column of samples at @var{fs} Hz; @var{f0} holds, for each
## sample, the fundamental in Hz where the glottal source is on (its envelope
## within 20 dB of the segment's level) and NaN elsewhere.
##
## @var{kind} is one of:
## @table @code
## @item male, female, child
## a phrase of 6 to 9 syllables in that range (base 90-130, 180-240 and
## 260-340 Hz): voiced nuclei with vowel formants, fricatives (filtered noise)
## and closures (silence) between them, sometimes a pause; the contour declines
## over the phrase (from 1.12 to 0.85 of the base), with two or three accents
## (+15 to +45 %), a slow drift and a final fall.
## @item onset
## the same phrase (male or female range) with abrupt amplitude envelopes:
## each voiced nucleus starts and stops within 1 ms, levels jump up to 14 dB.
## @item vibrato
## three sung notes between 110 and 440 Hz, vibrato 5-6.5 Hz of 30-90 cents.
## @item glide
## a voiced glide up (70-100 Hz to 300-450 Hz) and one down (450-600 Hz to
## 110-150 Hz), exponential in time, 0.7 to 1 s each.
## @item h2
## a tone whose second harmonic is 18 dB stronger than the first: even
## harmonics 2/h, odd ones 0.25/h (a full tone an octave up, over a weak
## one at the fundamental), no formants, in stretches of 0.3-0.6 s between
## 90 and 180 Hz.
## @item fastglide
## four voiced stretches, each a glide up and back down, linear in log f0:
## two octaves at 10 octaves per second (200 ms each way), one octave at
## 10, two at 5 and 1.5 at 7.5 octaves per second, in random order, from a
## base of 70-140 Hz held for 100-150 ms before, between and after.
## @item speech-f, speech-m
## the prosody, voicing and level of a recorded prompt @var{prompt} (a
## struct of acc_analyse), resynthesised in a female range (contour scaled
## to a median of 180-240 Hz) or a male one (95-130 Hz): see prompt_signal
## below.
## @end table
##
## The source is a band-limited sum of harmonics with a pulse-like (sawtooth)
## phase, amplitudes 1/h, with cycle-to-cycle jitter of the period and
## shimmer of the amplitude; voiced nuclei pass through a cascade of formant
## resonators. A floor of white noise 60 dB below the voiced level runs
## throughout. The contour, segments and jitter draw only on @var{kind} and
## @var{seed}, so one seed gives the same utterance at every rate; the noises
## draw on the rate too. Deterministic for given arguments.
## @end deftypefn

function [x, f0] = acc_signal (kind, fs, seed, prompt)
  kinds = {"male", "female", "child", "onset", "vibrato", "glide", "h2", ...
           "fastglide", "speech-f", "speech-m"};
  k = find (strcmp (kind, kinds));
  if (isempty (k))
    error ("acc_signal: unknown kind '%s'", kind);
  endif
  rand ("state", 7919 * seed + 104729 * k);
  randn ("state", 7919 * seed + 104729 * k + 1);

  switch (kind)
    case {"speech-f", "speech-m"}
      if (nargin < 4)
        error ("acc_signal: kind '%s' needs a prompt (acc_analyse)", kind);
      endif
      [x, f0] = prompt_signal (kind, fs, seed, k, prompt);
      return;
    case "fastglide"
      p = fastglide_plan ();
    case {"male", "female", "child", "onset"}
      p = speech_plan (kind);
    case "vibrato"
      p = vibrato_plan ();
    case "glide"
      p = glide_plan ();
    case "h2"
      p = h2_plan ();
  endswitch
  ## Cycle-to-cycle factors, drawn before anything that depends on the rate.
  ncyc = 8000;
  jit = 1 + p.jitter * max (-3, min (3, randn (ncyc, 1)));
  shim = 1 + p.shimmer * max (-3, min (3, randn (ncyc, 1)));

  rand ("state", 7919 * seed + 104729 * k + 2 + 31 * fs);
  randn ("state", 7919 * seed + 104729 * k + 3 + 31 * fs);
  n = round (p.len * fs);
  tt = (0:n-1)' / fs;
  x = zeros (n, 1);
  f0 = NaN (n, 1);
  cyc0 = 0;
  for s = 1:rows (p.seg)
    a = max (1, round (p.seg(s, 1) * fs) + 1);
    b = min (n, round (p.seg(s, 2) * fs));
    if (b <= a)
      continue;
    endif
    idx = (a:b)';
    env = envelope (numel (idx), round (p.ramp * fs));
    switch (p.seg(s, 3))
      case 1                                    # voiced
        f = p.contour (tt(idx));
        ## Period jitter: one factor per cycle of the smooth contour.
        cyc = floor (cumsum (f) / fs);
        c = cyc0 + cyc + 1;
        c(c > ncyc) = ncyc;
        cyc0 = cyc0 + cyc(end) + 1;
        phi = 2 * pi * cumsum (f .* jit(c)) / fs;
        src = harmonics (phi, f .* jit(c), fs, p.amps);
        src = src .* shim(c);
        if (! isempty (p.formants))
          ## The resonators ring on for 40 ms after the source stops.
          tail = round (0.04 * fs);
          src = [src .* env; zeros(tail, 1)];
          y = formant_filter (src, p.formants(p.seg(s, 5), :) * p.fscale, fs);
        else
          y = src .* env;
          tail = 0;
        endif
        y = y * (p.seg(s, 4) / sqrt (mean (y(1:numel (idx)) .^ 2)));
        j = a:min (n, b + tail);
        x(j) += y(1:numel (j));
        on = env >= 0.1;
        f0(idx(on)) = f(on);
      case 2                                    # fricative
        fc = min (5000, 0.35 * fs);
        y = resonator (randn (numel (idx), 1), fc, 0.3 * fc, fs);
        y = y / sqrt (mean (y .^ 2)) * p.seg(s, 4);
        x(idx) += y .* env;
    endswitch
  endfor
  x += 1e-3 * randn (n, 1);
endfunction

function p = speech_plan (kind)
  ## A phrase: lead silence, syllables (consonant then voiced nucleus), a
  ## possible pause, trailing silence; one contour over the whole phrase.
  sfx = kind;
  if (strcmp (kind, "onset"))
    if (rand () < 0.5)
      sfx = "male";
    else
      sfx = "female";
    endif
  endif
  switch (sfx)
    case "male"
      base = 90 + 40 * rand ();
      p.fscale = 1;
    case "female"
      base = 180 + 60 * rand ();
      p.fscale = 1.17;
    case "child"
      base = 260 + 80 * rand ();
      p.fscale = 1.35;
  endswitch
  abrupt = strcmp (kind, "onset");
  t = 0.15 + 0.1 * rand ();
  t_start = t;
  nsyl = 6 + floor (4 * rand ());
  seg = zeros (0, 5);
  for s = 1:nsyl
    r = rand ();
    if (r < 0.4)
      d = 0.05 + 0.08 * rand ();
      seg(end+1, :) = [t, t + d, 2, 10 ^ (-(14 + 10 * rand()) / 20), 0];
      t += d;
    elseif (r < 0.65)
      t += 0.03 + 0.05 * rand ();
    endif
    d = 0.12 + 0.23 * rand ();
    if (abrupt)
      level = 10 ^ (-14 * rand () / 20);
    else
      level = 10 ^ (-8 * rand () / 20);
    endif
    seg(end+1, :) = [t, t + d, 1, level, 1 + floor(5 * rand())];
    t += d;
    if (s == round (nsyl / 2) && rand () < 0.7)
      t += 0.15 + 0.15 * rand ();
    endif
  endfor
  t_end = t;
  p.len = t + 0.2;
  p.seg = seg;
  if (abrupt)
    p.ramp = 0.001;
  else
    p.ramp = 0.025;
  endif

  ## Accents on two or three voiced syllables: raised-cosine bumps.
  voiced = find (seg(:, 3) == 1);
  nacc = 2 + (rand () < 0.5);
  pick = voiced(randperm (numel (voiced), min (nacc, numel (voiced))));
  acc = zeros (numel (pick), 3);               # centre, half width, height
  for i = 1:numel (pick)
    c = mean (seg(pick(i), 1:2)) + 0.03 * (rand () - 0.5);
    acc(i, :) = [c, 0.6 * (seg(pick(i), 2) - seg(pick(i), 1)) + 0.05, ...
                 0.15 + 0.3 * rand()];
  endfor
  last = seg(voiced(end), 1:2);
  drift = [1.5 + 1.5 * rand(1, 2); 2 * pi * rand(1, 2)];
  p.contour = @(tau) base * (1.12 - 0.27 * min (1, max (0, (tau - t_start) / (t_end - t_start)))) ...
      .* (1 + bumps (tau, acc)) ...
      .* (1 - 0.15 * min (1, max (0, (tau - last(1)) / (last(2) - last(1))))) ...
      .* (1 + 0.02 * (sin (2 * pi * drift(1, 1) * tau + drift(2, 1)) ...
                      + sin (2 * pi * drift(1, 2) * tau + drift(2, 2))) / 2);
  p.amps = @(h) 1 ./ h;
  p.formants = vowels ();
  p.jitter = 0.006;
  p.shimmer = 0.04;
endfunction

function p = vibrato_plan ()
  ## Three sung notes with vibrato, breaths or silence between them.
  t = 0.15 + 0.1 * rand ();
  seg = zeros (0, 5);
  notes = zeros (0, 6);                        # t0 t1 f rate extent phase
  for s = 1:3
    if (s > 1)
      d = 0.08 + 0.07 * rand ();
      if (rand () < 0.5)
        seg(end+1, :) = [t, t + d, 2, 10 ^ (-25 / 20), 0];
      endif
      t += d;
    endif
    d = 0.55 + 0.3 * rand ();
    seg(end+1, :) = [t, t + d, 1, 10 ^ (-6 * rand() / 20), 1 + 4 * (rand() < 0.5)];
    notes(end+1, :) = [t, t + d, 110 * 2 ^ (2 * rand()), 5 + 1.5 * rand(), ...
                       30 + 60 * rand(), 2 * pi * rand()];
    t += d;
  endfor
  p.len = t + 0.2;
  p.seg = seg;
  p.ramp = 0.03;
  p.contour = @(tau) note_contour (tau, notes);
  p.amps = @(h) 1 ./ h;
  p.formants = vowels ();
  p.fscale = 1.17;
  p.jitter = 0.003;
  p.shimmer = 0.02;
endfunction

function f = note_contour (tau, notes)
  f = zeros (size (tau));
  for i = 1:rows (notes)
    in = tau >= notes(i, 1) - 0.05 & tau < notes(i, 2) + 0.05;
    f(in) = notes(i, 3) * 2 .^ (notes(i, 5) / 1200 ...
        * sin (2 * pi * notes(i, 4) * (tau(in) - notes(i, 1)) + notes(i, 6)));
  endfor
endfunction

function p = glide_plan ()
  ## One glide up and one down, exponential in time, silence between.
  t0 = 0.15 + 0.1 * rand ();
  d1 = 0.7 + 0.3 * rand ();
  g1 = [t0, t0 + d1, 70 + 30 * rand(), 300 + 150 * rand()];
  t1 = g1(2) + 0.2 + 0.1 * rand ();
  d2 = 0.7 + 0.3 * rand ();
  g2 = [t1, t1 + d2, 450 + 150 * rand(), 110 + 40 * rand()];
  p.len = g2(2) + 0.2;
  p.seg = [g1(1:2), 1, 1, 1 + floor(5 * rand()); ...
           g2(1:2), 1, 10 ^ (-4 * rand() / 20), 1 + floor(5 * rand())];
  p.ramp = 0.02;
  p.contour = @(tau) glide_contour (tau, [g1; g2]);
  p.amps = @(h) 1 ./ h;
  p.formants = vowels ();
  p.fscale = 1.17;
  p.jitter = 0.004;
  p.shimmer = 0.03;
endfunction

function f = glide_contour (tau, g)
  f = zeros (size (tau));
  for i = 1:rows (g)
    in = tau >= g(i, 1) - 0.05 & tau < g(i, 2) + 0.05;
    u = min (1, max (0, (tau(in) - g(i, 1)) / (g(i, 2) - g(i, 1))));
    f(in) = g(i, 3) * (g(i, 4) / g(i, 3)) .^ u;
  endfor
endfunction

function p = h2_plan ()
  ## A tone in four stretches, second harmonic strongest, slow contour.
  base = 100 + 60 * rand ();
  t = 0.15 + 0.1 * rand ();
  seg = zeros (0, 5);
  for s = 1:4
    d = 0.3 + 0.3 * rand ();
    seg(end+1, :) = [t, t + d, 1, 10 ^ (-6 * rand() / 20), 0];
    t += d + 0.1 + 0.1 * rand ();
  endfor
  p.len = t + 0.1;
  p.seg = seg;
  p.ramp = 0.01;
  ph = 2 * pi * rand ();
  len = t;
  p.contour = @(tau) base * (1.1 - 0.2 * tau / len) .* (1 + 0.1 * sin (2 * pi * 0.7 * tau + ph));
  p.amps = @(h) (mod (h, 2) == 0) * 2 / h + (mod (h, 2) == 1) * 0.25 / h;
  p.formants = [];
  p.fscale = 1;
  p.jitter = 0.002;
  p.shimmer = 0.01;
endfunction

function p = fastglide_plan ()
  ## Four glides up and back down, fast ones first in the list, in random
  ## order: [octaves, octaves per second].
  ev = [2 10; 1 10; 2 5; 1.5 7.5];
  ev = ev(randperm (4), :);
  t = 0.15 + 0.1 * rand ();
  seg = zeros (0, 5);
  g = zeros (0, 7);                            # t0 hold d hold d hold f_lo oct
  for i = 1:4
    h = 0.1 + 0.05 * rand (1, 3);
    d = ev(i, 1) / ev(i, 2);
    len = h(1) + d + h(2) + d + h(3);
    g(end+1, :) = [t, h(1), d, h(2), 70 * 2 ^ rand(), ev(i, 1), 0];
    seg(end+1, :) = [t, t + len, 1, 10 ^ (-4 * rand() / 20), 1 + floor(5 * rand())];
    t += len + 0.1 + 0.1 * rand ();
  endfor
  p.len = t + 0.1;
  p.seg = seg;
  p.ramp = 0.02;
  p.contour = @(tau) fastglide_contour (tau, g);
  p.amps = @(h) 1 ./ h;
  p.formants = vowels ();
  p.fscale = 1.17;
  p.jitter = 0.004;
  p.shimmer = 0.03;
endfunction

function f = fastglide_contour (tau, g)
  ## Base, up over d, top, down over d, base: linear in log f0.
  f = zeros (size (tau));
  for i = 1:rows (g)
    u = tau - g(i, 1);
    in = u >= -0.05 & u < 2 * g(i, 3) + 3 * 0.15 + 0.05;
    u = u(in);
    a = g(i, 2);
    b = a + g(i, 3);
    c = b + g(i, 4);
    e = c + g(i, 3);
    s = min (1, max (0, (u - a) / (b - a))) - min (1, max (0, (u - c) / (e - c)));
    f(in) = g(i, 5) * 2 .^ (g(i, 6) * s);
  endfor
endfunction

function [x, f0] = prompt_signal (kind, fs, seed, k, a)
  ## The prompt's contour scaled to a median of 180-240 Hz (speech-f) or
  ## 95-130 Hz (speech-m), kept within 62-580 Hz; voiced where the prompt
  ## is voiced, with raised-cosine ramps of 10 ms at the ends of each voiced
  ## run, at the prompt's own level frame by frame (its 30 ms RMS); vowel
  ## formants changing every 120-250 ms (crossfades of 30 ms), scaled by
  ## 1.17 for the female range. Unvoiced frames: noise through the
  ## fricative resonator at the prompt's level there (at most 6 dB below
  ## its loud voiced level, the level exceeded by 5 % of voiced frames), and
  ## a floor 60 dB below that loud level throughout. True f0 where the ramp
  ## is within 20 dB of the local level and that level within 50 dB of the
  ## loud level. Draws made before the rate is known: the range, the
  ## vowels and the cycle factors, so a seed is one utterance at every rate.
  v = ! isnan (a.f0);
  if (! any (v))
    error ("acc_signal: prompt %s has no voiced frame", a.name);
  endif
  if (strcmp (kind, "speech-f"))
    target = 180 + 60 * rand ();
    fscale = 1.17;
  else
    target = 95 + 35 * rand ();
    fscale = 1;
  endif
  fr = min (580, max (62, a.f0 * (target / median (a.f0(v)))));
  ncyc = 8000;
  jit = 1 + 0.005 * max (-3, min (3, randn (ncyc, 1)));
  shim = 1 + 0.03 * max (-3, min (3, randn (ncyc, 1)));
  bounds = cumsum (0.12 + 0.13 * rand (ceil (a.len / 0.12) + 1, 1));
  pieces = 1 + floor (5 * rand (numel (bounds), 1));

  rand ("state", 7919 * seed + 104729 * k + 2 + 31 * fs);
  randn ("state", 7919 * seed + 104729 * k + 3 + 31 * fs);
  n = round (a.len * fs);
  tt = (0:n-1)' / fs;
  ## The contour at every sample: log f0 interpolated between frames, held
  ## through unvoiced frames (the source runs on, gated below).
  ff = fr;
  idx = find (v);
  near = interp1 (idx, idx, (1:numel (ff))', "nearest", "extrap");
  ff(! v) = fr(near(! v));
  tc = min (max (tt, a.t(1)), a.t(end));
  f = exp (interp1 (a.t, log (ff), tc, "linear"));
  vs = interp1 (a.t, double (v), tc, "nearest") > 0.5;
  level = interp1 (a.t, a.level, tc, "linear");
  loud = prctile (a.level(v), 95);
  level = min (level, loud);

  ## The gate: each voiced run with its ramps.
  g = zeros (n, 1);
  d = diff ([0; vs; 0]);
  s0 = find (d == 1);
  s1 = find (d == -1) - 1;
  for i = 1:numel (s0)
    g(s0(i):s1(i)) = envelope (s1(i) - s0(i) + 1, round (0.01 * fs));
  endfor

  cyc = floor (cumsum (f) / fs);
  c = min (cyc + 1, ncyc);
  fj = f .* jit(c);
  phi = 2 * pi * cumsum (fj) / fs;
  src = harmonics (phi, fj, fs, @(h) 1 ./ h) .* shim(c);
  ## The vowels of the pieces, crossfaded over 30 ms.
  F = vowels ();
  piece = min (numel (bounds), 1 + sum (tt > bounds', 2));
  w = round (0.03 * fs);
  y = zeros (n, 1);
  for j = 1:5
    m = double (pieces(piece) == j);
    if (any (m))
      m = conv (m, ones (w, 1) / w, "same");
      y += m .* formant_filter (src, F(j, :) * fscale, fs);
    endif
  endfor
  ## Unit short-time level (30 ms Hann), then the prompt's.
  y = y ./ sqrt (short_power (y, fs));
  voiced = y .* g .* 10 .^ (level / 20);
  fc = min (5000, 0.35 * fs);
  nz = resonator (randn (n, 1), fc, 0.3 * fc, fs);
  nz = nz / sqrt (mean (nz .^ 2));
  x = voiced + nz .* (1 - g) .* 10 .^ (min (level, loud - 6) / 20) ...
      + 10 ^ ((loud - 60) / 20) * randn (n, 1);
  f0 = NaN (n, 1);
  on = g >= 0.1 & level >= loud - 50;
  f0(on) = f(on);
endfunction

function p = short_power (y, fs)
  ## Mean square over a 30 ms Hann window centred on each sample.
  h = round (0.015 * fs);
  w = 0.5 * (1 - cos (2 * pi * (1:2 * h + 1)' / (2 * h + 2)));
  p = conv (y .^ 2, w / sum (w), "same");
  p = max (p, 1e-12 * max (p));
endfunction

function F = vowels ()
  ## Formant frequencies and bandwidths (Hz) of five adult male vowels:
  ## /a/ /i/ /u/ /e/ /o/; scaled per range.
  F = [730 1090 2440 3500; 270 2290 3010 3500; 300 870 2240 3500; ...
       530 1840 2480 3500; 570 840 2410 3500];
endfunction

function y = bumps (tau, acc)
  y = zeros (size (tau));
  for i = 1:rows (acc)
    u = (tau - acc(i, 1)) / acc(i, 2);
    in = abs (u) < 1;
    y(in) += acc(i, 3) * 0.5 * (1 + cos (pi * u(in)));
  endfor
endfunction

function env = envelope (n, r)
  ## Raised-cosine ramps of r samples at both ends.
  env = ones (n, 1);
  r = min (r, floor (n / 2));
  if (r > 0)
    w = 0.5 * (1 - cos (pi * (1:r)' / (r + 1)));
    env(1:r) = w;
    env(end-r+1:end) = flipud (w);
  endif
endfunction

function y = harmonics (phi, f, fs, amps)
  ## Sum of sin(h*phi) * amps(h), each harmonic faded out as it nears 0.45 fs,
  ## so that nothing folds over at any rate or pitch.
  y = zeros (size (phi));
  top = 0.45 * fs;
  H = floor (top / min (f));
  for h = 1:H
    g = min (1, max (0, (top - h * f) / (0.05 * fs)));
    if (any (g > 0))
      y += amps (h) * g .* sin (h * phi);
    endif
  endfor
endfunction

function y = formant_filter (x, F, fs)
  bw = [60 90 120 150];
  y = x;
  for i = 1:numel (F)
    if (F(i) < 0.45 * fs)
      y = resonator (y, F(i), bw(i), fs);
    endif
  endfor
endfunction

function y = resonator (x, fc, bw, fs)
  ## Two-pole resonator at fc Hz of bandwidth bw Hz, unit gain at 0 Hz.
  r = exp (-pi * bw / fs);
  c = 2 * r * cos (2 * pi * fc / fs);
  y = filter (1 - c + r ^ 2, [1, -c, r ^ 2], x);
endfunction
