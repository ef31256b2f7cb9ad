## build_modules compiles every module with Octave's mex into a folder of
## working module files with their help beside them.

%!test
%! root = fileparts (fileparts (fileparts (which ("run_octave_test"))));
%! out = tempname ();
%! unwind_protect
%!   old = path ();
%!   addpath (root);
%!   evalc ("build_modules (out)");
%!   path (old);
%!   srcs = dir (fullfile (root, "modules", "*.cpp"));
%!   for i = 1:numel (srcs)
%!     [~, name] = fileparts (srcs(i).name);
%!     assert (isfile (fullfile (out, [name ".mex"])), name);
%!     assert (isfile (fullfile (out, [name ".m"])), name);
%!   endfor
%!   addpath (out, "-begin");
%!   unwind_protect
%!     R = zeros (3, 1);
%!     lagsqdist ([1; 2; 4; 7; 11], [1; 2; 4; 7; 11], R, [1; 0]);
%!     assert (R, [1; 4; 9]);
%!     assert (strfind (which ("lagsqdist"), out) == 1);
%!   unwind_protect_cleanup
%!     path (old);
%!   end_unwind_protect
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   if (exist (out, "dir"))
%!     rmdir (out, "s");
%!   endif
%! end_unwind_protect
