## The MATLAB folder (make dist), used as its INSTALL.md says: one call of
## build_modules builds every module into build/mexfiles, and with that,
## toolbox/ and examples/ on the path the toolbox works.

%!test
%! root = fileparts (fileparts (fileparts (which ("run_octave_test"))));
%! dist = getenv ("LAGKIT_DIST_DIR");
%! if (isempty (dist))
%!   dist = fullfile (root, "dist");
%! endif
%! found = dir (fullfile (dist, "lagkit-*-matlab"));
%! assert (numel (found) == 1, "expected one MATLAB folder in %s", dist);
%! assert (isfile (fullfile (dist, found.name, "INSTALL.md")));
%! assert (fileread (fullfile (dist, found.name, "LICENSE")), fileread (fullfile (root, "LICENSE")));
%! ## a copy, as a user unpacks it
%! folder = tempname ();
%! copyfile (fullfile (dist, found.name), folder);
%! old = path ();
%! unwind_protect
%!   addpath (folder, "-begin");
%!   assert (strncmp (which ("build_modules"), folder, numel (folder)));
%!   evalc ("build_modules");
%!   path (old);
%!   addpath (fullfile (folder, "build", "mexfiles"), fullfile (folder, "toolbox"),
%!            fullfile (folder, "examples"), "-begin");
%!   check_installed (folder, root);
%! unwind_protect_cleanup
%!   path (old);
%!   confirm_recursive_rmdir (false, "local");
%!   if (exist (folder, "dir"))
%!     rmdir (folder, "s");
%!   endif
%! end_unwind_protect

## The MATLAB folder's INSTALL.md names every function the folder holds:
## each toolbox and example function (lagkit_version among them) and each
## module.
%!test
%! dist = getenv ("LAGKIT_DIST_DIR");
%! if (isempty (dist))
%!   dist = fullfile (fileparts (fileparts (fileparts (which ("run_octave_test")))), "dist");
%! endif
%! found = dir (fullfile (dist, "lagkit-*-matlab"));
%! assert (numel (found) == 1, "expected one MATLAB folder in %s", dist);
%! folder = fullfile (dist, found.name);
%! text = fileread (fullfile (folder, "INSTALL.md"));
%! files = [dir(fullfile (folder, "toolbox", "*.m")); dir(fullfile (folder, "examples", "*.m"));
%!          dir(fullfile (folder, "modules", "*.cpp"))];
%! assert (numel (files) > 0);
%! for i = 1:numel (files)
%!   [~, name] = fileparts (files(i).name);
%!   assert (! isempty (strfind (text, ["`" name "`"])), "INSTALL.md does not name %s", name);
%! endfor
