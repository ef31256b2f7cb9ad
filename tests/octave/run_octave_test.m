## Runs the %! blocks of one test file and returns an exit status: 0 when
## every block passed or is a known failure (%!xtest), and at least one ran.
function status = run_octave_test (name)
  [npass, ntest, nxfail] = test (name, "quiet", stdout);
  printf ("%s: %d passed, %d failed, %d known failures\n", name, npass, ...
          ntest - npass - nxfail, nxfail);
  status = double (ntest == 0 || npass + nxfail != ntest);
endfunction
