## make install: the module files, their help files, lagkit_version and the
## examples in one folder that works once added to the path.

%!test
%! root = fileparts (fileparts (fileparts (which ("run_octave_test"))));
%! folder = getenv ("LAGKIT_INSTALLED_DIR");
%! assert (! isempty (folder), "run through ctest, which installs first");
%! old = path ();
%! unwind_protect
%!   addpath (folder, "-begin");
%!   check_installed (folder, root);
%! unwind_protect_cleanup
%!   path (old);
%! end_unwind_protect
