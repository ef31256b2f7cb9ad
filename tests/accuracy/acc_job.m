## -*- texinfo -*-
## @deftypefn {} {@var{out} =} acc_job (@var{kind}, @var{fs}, @var{seed}, @var{noises}, @var{opt}, @var{dir}, @var{babble}, @var{prompt})
## One job of lagkit_accuracy: the signal of @var{kind} at @var{fs} for
## @var{seed} (and @var{prompt}, an acc_analyse struct, for the kinds that
## follow a recording; [] for the others), mixed with each of @var{noises},
## tracked by @var{opt}.function with the range @var{opt}.lowest to
## @var{opt}.highest and scored. For each peer in @var{opt}.peers whose
## frames are not in the cache, the mix is written to @var{dir}: a 32-bit
## float WAV file for Praat and aubio, raw 32-bit floats at 16-bit scale
## for SPTK. @var{babble} is the babble for this rate, at least as long as
## the signal; a signal that follows a recording takes it from a delay
## of its own. A file of its own, since parcellfun's workers cannot call a
## subfunction.
## @end deftypefn

function out = acc_job (kind, fs, seed, noises, opt, tmp, babble, prompt)
  name = "";
  if (isempty (prompt))
    [x, truth] = acc_signal (kind, fs, seed);
  else
    [x, truth] = acc_signal (kind, fs, seed, prompt);
    name = prompt.name;
    babble = circshift (babble, round (0.37 * seed * fs));
  endif
  n = numel (x);
  ## The truth on a 0.25 ms grid, enough for any frame time.
  grid = 0.00025;
  tg = (0:grid:(n - 1) / fs)';
  out = struct ("kind", kind, "fs", fs, "seed", seed, "prompt", name, ...
                "noise", {noises.name}, "lowest", opt.lowest, "highest", opt.highest, ...
                "key", "", "todo", {{}}, "wav", "", "raw", "", "grid", grid, ...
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
    if (! isempty (opt.peers))
      settings = sprintf ("%d %.17g %.17g %.17g|", fs, opt.lowest, opt.highest, opt.step);
      out(i).key = hash ("md5", [settings, char(typecast (single (y), "uint8"))']);
      todo = {};
      for p = opt.peers
        if (isempty (opt.cache) || ! exist (fullfile (opt.cache, [out(i).key "." p{1} ".txt"]), "file"))
          todo{end+1} = p{1};
        endif
      endfor
      out(i).todo = todo;
      if (any (ismember (todo, {"praat-ac", "praat-cc", "aubio"})))
        out(i).wav = fullfile (tmp, [out(i).key ".wav"]);
        audiowrite (out(i).wav, y, fs, "BitsPerSample", 32);
      endif
      if (any (ismember (todo, {"rapt", "swipe"})))
        ## SPTK expects samples at the scale of 16-bit integers (RAPT calls
        ## everything unvoiced at unit scale).
        out(i).raw = fullfile (tmp, [out(i).key ".f32"]);
        fid = fopen (out(i).raw, "w");
        fwrite (fid, single (32768 * y), "single");
        fclose (fid);
      endif
    endif
    [f0, ~, t] = opt.function (y, fs, "Lowest", opt.lowest, "Highest", opt.highest, ...
                               "Hop", opt.step, opt.track{:});
    out(i).lagkit = acc_score (f0(:), acc_truth (out(i), t(:)));
  endfor
endfunction
