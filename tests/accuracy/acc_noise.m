## -*- texinfo -*-
## @deftypefn {} {@var{v} =} acc_noise (@var{type}, @var{n}, @var{fs}, @var{seed}, @var{talkers})
## A column of @var{n} noise samples at @var{fs} Hz of unit mean power.
##
## @var{type} is one of:
## @table @code
## @item white
## Gaussian white noise;
## @item babble
## speech-shaped babble: eight talkers drawn from @var{talkers} (a struct
## array of acc_analyse: prompts of the set's babble pool, never its
## targets), each resynthesised with acc_signal, four in the female range
## ("speech-f") and four in the male one ("speech-m"), each of unit power,
## repeated to length (a new rendering, of another range draw, each time)
## and shifted by a random delay: a crowd in which several voices with the
## prosody and level dynamics of speech are on at most times;
## @item synbabble
## the sum of ten synthetic talkers (acc_signal: four male, four female,
## two child) made the same way.
## @end table
## Deterministic for given arguments; the talkers' seeds never coincide
## with the target signals' seeds.
## @end deftypefn

function v = acc_noise (type, n, fs, seed, talkers)
  switch (type)
    case "white"
      randn ("state", 15485863 + 31 * seed + fs);
      v = randn (n, 1);
    case "babble"
      if (nargin < 5 || isempty (talkers))
        error ("acc_noise: babble needs talkers (acc_analyse)");
      endif
      rand ("state", 49979687 + 31 * seed);
      pick = randperm (numel (talkers));
      pick = pick(1 + mod (0:7, numel (pick)));
      v = zeros (n, 1);
      for k = 1:8
        kind = {"speech-f", "speech-m"}{1 + mod (k, 2)};
        s = zeros (0, 1);
        r = 0;
        while (numel (s) < n)
          s = [s; acc_signal(kind, fs, 200000 + 1000 * seed + 10 * k + r, talkers(pick(k)))];
          r += 1;
        endwhile
        rand ("state", 32452843 + 31 * seed + k);
        s = circshift (s, floor (rand () * numel (s)));
        s = s(1:n);
        v += s / sqrt (mean (s .^ 2));
      endfor
    case "synbabble"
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
