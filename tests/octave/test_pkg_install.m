## The Octave package (make dist): its layout, and pkg install into a private
## prefix with private package lists, load, use, help and uninstall. The
## machine's own package lists are never read or written.

%!shared root, tarball
%! root = fileparts (fileparts (fileparts (which ("run_octave_test"))));
%! dist = getenv ("LAGKIT_DIST_DIR");
%! if (isempty (dist))
%!   dist = fullfile (root, "dist");
%! endif
%! found = dir (fullfile (dist, "lagkit-*.tar.gz"));
%! assert (numel (found) == 1, "expected one package in %s", dist);
%! tarball = fullfile (dist, found.name);

%!test
%! ## what the package holds
%! tmp = tempname ();
%! unwind_protect
%!   untar (tarball, tmp);
%!   pkgdir = fullfile (tmp, strrep (nthargout (2, @fileparts, tarball), ".tar", ""));
%!   desc = fileread (fullfile (pkgdir, "DESCRIPTION"));
%!   field = @(k) strtrim (regexp (desc, ['^' k ':([^\n]*)'], "lineanchors", "tokens", "once"){1});
%!   for k = {"Name", "Version", "Date", "Author", "Maintainer", "Title", ...
%!            "Description", "License", "BuildRequires"}
%!     assert (! isempty (field (k{1})), "DESCRIPTION lacks %s", k{1});
%!   endfor
%!   assert (field ("Name"), "lagkit");
%!   ## one version: the build's lagkit_version, DESCRIPTION and the file name
%!   assert (field ("Version"), lagkit_version ());
%!   assert (tarball(end-numel (lagkit_version ())-6:end), [lagkit_version() ".tar.gz"]);
%!   assert (field ("Maintainer"), "The lagkit developers");
%!   assert (field ("License"), "BSD-3-Clause");
%!   assert (fileread (fullfile (pkgdir, "COPYING")), fileread (fullfile (root, "LICENSE")));
%!
%!   ## INDEX lists exactly the functions present, each once
%!   index = fileread (fullfile (pkgdir, "INDEX"));
%!   lines = regexp (index, '^ ([^\n]*)', "tokens", "lineanchors");
%!   listed = sort (strsplit (strjoin (cellfun (@(t) strtrim (t{1}), lines, "uniformoutput", false), " "), " "));
%!   srcs = dir (fullfile (root, "modules", "*.cpp"));
%!   exs = [dir(fullfile (root, "toolbox", "*.m")); dir(fullfile (root, "examples", "*.m"))];
%!   present = [cellfun(@(n) n(1:end-4), {srcs.name}, "uniformoutput", false), ...
%!              cellfun(@(n) n(1:end-2), {exs.name}, "uniformoutput", false), {"lagkit_version"}];
%!   assert (listed, sort (present));
%!
%!   ## sources build against Octave's own mex.h, never the stand-in host's
%!   for i = 1:numel (srcs)
%!     assert (isfile (fullfile (pkgdir, "src", srcs(i).name)));
%!     assert (isfile (fullfile (pkgdir, "inst", strrep (srcs(i).name, ".cpp", ".m"))));
%!   endfor
%!   assert (! isfile (fullfile (pkgdir, "src", "mex.h")));
%!   assert (! isfile (fullfile (pkgdir, "src", "matrix.h")));
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   if (exist (tmp, "dir"))
%!     rmdir (tmp, "s");
%!   endif
%! end_unwind_protect

%!test
%! ## install, load, call and ask for help; then uninstall
%! tmp = tempname ();
%! mkdir (tmp);
%! [old_prefix, old_archprefix] = pkg ("prefix");
%! old_local = pkg ("local_list");
%! old_global = pkg ("global_list");
%! old_path = path ();
%! unwind_protect
%!   pkg ("prefix", fullfile (tmp, "share"), fullfile (tmp, "lib"));
%!   pkg ("local_list", fullfile (tmp, "local_packages"));
%!   pkg ("global_list", fullfile (tmp, "global_packages"));
%!   pkg ("install", "-local", tarball);
%!   pkg ("load", "lagkit");
%!   version = check_installed (tmp, root);
%!   list = pkg ("list", "lagkit");
%!   assert (numel (list), 1);
%!   assert (list{1}.version, version);
%!   pkg ("unload", "lagkit");
%!   pkg ("uninstall", "-local", "lagkit");
%!   assert (isempty (pkg ("list", "lagkit")));
%!   assert (! exist (fullfile (tmp, "share", ["lagkit-" version]), "dir"));
%!   assert (! exist (fullfile (tmp, "lib", ["lagkit-" version]), "dir"));
%! unwind_protect_cleanup
%!   path (old_path);
%!   pkg ("prefix", old_prefix, old_archprefix);
%!   ## setting a list creates its file: restore only lists that exist
%!   if (isfile (old_local))
%!     pkg ("local_list", old_local);
%!   endif
%!   if (isfile (old_global))
%!     pkg ("global_list", old_global);
%!   endif
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (tmp, "s");
%! end_unwind_protect
