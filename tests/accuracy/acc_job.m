## -*- texinfo -*-
## @deftypefn {} {@var{out} =} acc_job (@var{kind}, @var{fs}, @var{seed}, @var{noises}, @var{opt}, @var{dir}, @var{babble})
## One job of lagkit_accuracy: the signal of @var{kind} at @var{fs} for
## @var{seed}, mixed with each of @var{noises}, tracked by @var{opt}.function
## and scored; where Praat is wanted and its frames are not in the cache, the
## mix is written to a WAV file in @var{dir}. @var{babble} is the babble
## for this rate and seed, at least as long as the signal. A file of its own, since
## parcellfun's workers cannot call a subfunction.
## @end deftypefn

function out = acc_job (kind, fs, seed, noises, opt, tmp, babble)
  [x, truth] = acc_signal (kind, fs, seed);
  n = numel (x);
  ## The truth on a 0.25 ms grid, enough for any frame time.
  grid = 0.00025;
  tg = (0:grid:(n - 1) / fs)';
  out = struct ("kind", kind, "fs", fs, "seed", seed, "noise", {noises.name}, ...
                "key", "", "wav", "", "grid", grid, ...
                "truth", single (truth(round (tg * fs) + 1)), "lagkit", []);
  cache = struct ();
  for i = 1:numel (noises)
    nz = noises(i);
    if (strcmp (nz.type, "clean"))
      y = x;
    else
      if (strcmp (nz.type, "babble"))
        v = babble(1:n);
      elseif (isfield (cache, nz.type))
        v = cache.(nz.type);
      else
        v = cache.(nz.type) = acc_noise (nz.type, n, fs, seed);
      endif
      y = acc_mix (x, truth, v, nz.snr);
    endif
    ## The samples every tracker sees: scaled to a peak of 0.9, in single
    ## precision, as the 32-bit float WAV file holds them.
    y = double (single (0.9 * y / max (abs (y))));
    if (opt.praat)
      settings = sprintf ("%d %.17g %.17g %.17g|", fs, opt.lowest, opt.highest, opt.step);
      out(i).key = hash ("md5", [settings, char(typecast (single (y), "uint8"))']);
      if (isempty (opt.cache) || ! exist (fullfile (opt.cache, [out(i).key ".cc.txt"]), "file"))
        out(i).wav = fullfile (tmp, [out(i).key ".wav"]);
        audiowrite (out(i).wav, y, fs, "BitsPerSample", 32);
      endif
    endif
    [f0, ~, t] = opt.function (y, fs, "Lowest", opt.lowest, "Highest", opt.highest, ...
                               "Hop", opt.step, opt.track{:});
    out(i).lagkit = acc_score (f0(:), acc_truth (out(i), t(:)));
  endfor
endfunction
