## -*- texinfo -*-
## @deftypefn {} {@var{v} =} acc_noise (@var{type}, @var{n}, @var{fs}, @var{seed})
## A column of @var{n} noise samples at @var{fs} Hz of unit mean power.
##
## @var{type} is @code{"white"} (Gaussian) or @code{"babble"}: the sum of ten
## synthetic talkers (acc_signal: four male, four female, two child; each of
## unit power, repeated to length and shifted by a random delay), the
## speech-like noise of a crowd, in which several voices of different pitch
## are on at most times. Deterministic for given arguments; the
## talkers' seeds never coincide with the target signals' seeds.
## @end deftypefn

function v = acc_noise (type, n, fs, seed)
  switch (type)
    case "white"
      randn ("state", 15485863 + 31 * seed + fs);
      v = randn (n, 1);
    case "babble"
      talkers = {"male", "female", "male", "child", "female", "male", ...
                 "female", "male", "child", "female"};
      v = zeros (n, 1);
      for k = 1:numel (talkers)
        s = zeros (0, 1);
        r = 0;
        while (numel (s) < n)
          s = [s; acc_signal(talkers{k}, fs, 100000 + 1000 * seed + 10 * k + r)];
          r += 1;
        endwhile
        rand ("state", 32452843 + 31 * seed + k);
        s = circshift (s, floor (rand () * numel (s)));
        s = s(1:n);
        v += s / sqrt (mean (s .^ 2));
      endfor
    otherwise
      error ("acc_noise: unknown noise '%s'", type);
  endswitch
  v /= sqrt (mean (v .^ 2));
endfunction
