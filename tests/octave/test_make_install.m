## make install and make uninstall, each way staged under a DESTDIR of its
## own: under PREFIX (one folder for everything), into Octave's site folders
## (OCTAVE_SITE=1), and cmake --install. Each install works once its folders
## are on the path; uninstall removes exactly what was installed, keeps what
## the user put beside it, and trusts no manifest entry outside the install
## folders.

%!function [status, out] = run_make (root, build, destdir, args)
%!  [status, out] = system (sprintf ("make -C '%s' --no-print-directory %s BUILD='%s' DESTDIR='%s' 2>&1",
%!                                   root, args, build, destdir));
%!endfunction

%!function files = files_under (top)
%!  [~, out] = system (sprintf ("cd '%s' && find . -mindepth 1 | sort", top));
%!  files = strsplit (strtrim (out), "\n");
%!  if (isequal (files, {""}))
%!    files = {};
%!  endif
%!endfunction

%!shared root, build, site_oct, site_fcn
%! root = fileparts (fileparts (fileparts (which ("run_octave_test"))));
%! build = getenv ("LAGKIT_BUILD_DIR");
%! assert (! isempty (build), "run through ctest, which names the build folder");
%! site_oct = [strtrim(nthargout (2, @system, "octave-config -p LOCALOCTFILEDIR")) "/lagkit"];
%! site_fcn = [strtrim(nthargout (2, @system, "octave-config -p LOCALFCNFILEDIR")) "/lagkit"];

%!test
%! ## way, install command, uninstall arguments, module folder, .m folder, doc folder
%! prefix = "/opt/lk";
%! ways = {
%!   "prefix", "make install-built PREFIX=/opt/lk", "PREFIX=/opt/lk", ...
%!     "/opt/lk/lib/lagkit/octave", "/opt/lk/lib/lagkit/octave", "/opt/lk/share/doc/lagkit"
%!   "site", "make install-built OCTAVE_SITE=1", "OCTAVE_SITE=1", ...
%!     site_oct, site_fcn, site_fcn
%!   "cmake", "cmake --install", "PREFIX=/opt/lk", ...
%!     "/opt/lk/lib/lagkit/octave", "/opt/lk/lib/lagkit/octave", "/opt/lk/share/doc/lagkit"
%! };
%! srcs = dir (fullfile (root, "modules", "*.cpp"));
%! mfiles = [dir(fullfile (root, "toolbox", "*.m")); dir(fullfile (root, "examples", "*.m"))];
%! for w = 1:rows (ways)
%!   [way, how, uninstall_args, mexdir, mdir, docdir] = ways{w, :};
%!   dest = tempname ();
%!   mkdir (dest);
%!   old = path ();
%!   unwind_protect
%!     if (strcmp (how, "cmake --install"))
%!       [status, out] = system (sprintf ("DESTDIR='%s' cmake --install '%s' --prefix %s 2>&1",
%!                                        dest, build, prefix));
%!     else
%!       [status, out] = run_make (root, build, dest, strrep (how, "make ", ""));
%!     endif
%!     assert (status == 0, "%s: install failed:\n%s", way, out);
%!     if (strcmp (way, "prefix"))
%!       assert (! isempty (strfind (out, "addpath ('/opt/lk/lib/lagkit/octave')")), out);
%!     endif
%!
%!     ## where each file went
%!     for i = 1:numel (srcs)
%!       name = srcs(i).name(1:end-4);
%!       assert (isfile ([dest mexdir "/" name ".mex"]), "%s: %s.mex", way, name);
%!       assert (isfile ([dest mexdir "/" name ".m"]), "%s: %s.m", way, name);
%!     endfor
%!     for i = 1:numel (mfiles)
%!       assert (isfile ([dest mdir "/" mfiles(i).name]), "%s: %s", way, mfiles(i).name);
%!     endfor
%!     assert (isfile ([dest mdir "/lagkit_version.m"]));
%!     assert (isfile ([dest docdir "/README.md"]) && isfile ([dest docdir "/LICENSE"]), way);
%!
%!     ## it works from its folders; Octave adds the site folders itself
%!     addpath ([dest mexdir], [dest mdir], "-begin");
%!     check_installed (dest, root);
%!     path (old);
%!
%!     ## installing again over it, then uninstalling, leaves only the
%!     ## user's own file and the folders holding it
%!     [status, out] = run_make (root, build, dest, strrep (how, "make ", ""));
%!     if (strcmp (how, "cmake --install"))
%!       [status, out] = run_make (root, build, dest, "install-built PREFIX=/opt/lk");
%!     endif
%!     assert (status == 0, "%s: second install failed:\n%s", way, out);
%!     fid = fopen ([dest mdir "/mine.m"], "w");
%!     fputs (fid, "function mine ()\nend\n");
%!     fclose (fid);
%!     [status, out] = run_make (root, build, dest, ["uninstall " uninstall_args]);
%!     assert (status == 0, "%s: uninstall failed:\n%s", way, out);
%!     kept = files_under (dest);
%!     want = {};
%!     d = mdir;
%!     while (! strcmp (d, "/"))
%!       want{end+1} = ["." d];
%!       d = fileparts (d);
%!     endwhile
%!     want = sort ([want, {["." mdir "/mine.m"]}]);
%!     assert (isequal (kept, want), "%s: left %s, expected %s", way,
%!             strjoin (kept, " "), strjoin (want, " "));
%!
%!     ## nothing left to uninstall
%!     [status, out] = run_make (root, build, dest, ["uninstall " uninstall_args]);
%!     assert (status != 0 && ! isempty (strfind (out, "nothing to uninstall")), out);
%!   unwind_protect_cleanup
%!     path (old);
%!     confirm_recursive_rmdir (false, "local");
%!     rmdir (dest, "s");
%!   end_unwind_protect
%! endfor

%!test
%! ## a manifest that names a file outside the install folders: uninstall
%! ## refuses and removes nothing
%! dest = tempname ();
%! mkdir (dest);
%! unwind_protect
%!   [status, out] = run_make (root, build, dest, "install-built PREFIX=/opt/lk");
%!   assert (status == 0, out);
%!   mkdir ([dest "/opt/lk/other"]);
%!   fid = fopen ([dest "/opt/lk/other/keep.txt"], "w");
%!   fputs (fid, "x");
%!   fclose (fid);
%!   manifest = [dest "/opt/lk/lib/lagkit/octave/install_manifest.txt"];
%!   for bad = {"file /opt/lk/other/keep.txt", "file /opt/lk/lib/lagkit/octave/../../../other/keep.txt"}
%!     text = fileread (manifest);
%!     fid = fopen (manifest, "a");
%!     fprintf (fid, "%s\n", bad{1});
%!     fclose (fid);
%!     [status, out] = run_make (root, build, dest, "uninstall PREFIX=/opt/lk");
%!     assert (status != 0 && ! isempty (strfind (out, "outside the install")), out);
%!     assert (isfile ([dest "/opt/lk/other/keep.txt"]));
%!     assert (isfile ([dest "/opt/lk/lib/lagkit/octave/lagsqdist.mex"]));
%!     fid = fopen (manifest, "w");
%!     fputs (fid, text);
%!     fclose (fid);
%!   endfor
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (dest, "s");
%! end_unwind_protect
