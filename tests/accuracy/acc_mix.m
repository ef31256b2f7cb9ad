## -*- texinfo -*-
## @deftypefn {} {@var{y} =} acc_mix (@var{x}, @var{truth}, @var{noise}, @var{snr})
## @var{x} plus @var{noise} scaled to @var{snr} dB below the mean power of
## @var{x} over its voiced samples (where @var{truth} is not NaN): the level
## that matters for the period, whatever share of the signal is pauses.
## @end deftypefn

function y = acc_mix (x, truth, noise, snr)
  p = mean (x(! isnan (truth)) .^ 2);
  y = x + noise * sqrt (p / mean (noise .^ 2) / 10 ^ (snr / 10));
endfunction
