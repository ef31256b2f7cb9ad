## Runs the %! blocks of one test file and returns an exit status: 0 when
## every block passed and at least one ran.
function status = run_octave_test (name)
  [npass, ntest] = test (name, "quiet", stdout);
  printf ("%s: %d passed, %d failed\n", name, npass, ntest - npass);
  status = double (ntest == 0 || npass != ntest);
endfunction
