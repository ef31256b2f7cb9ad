function build_modules (outdir)
% BUILD_MODULES  Compile every lagkit module with MEX, in Octave or MATLAB.
%
%   build_modules            builds into build/mexfiles beside this file
%   build_modules (OUTDIR)   builds into OUTDIR
%
%   Each modules/<name>.cpp is compiled with the frame's sources
%   (frame/*.cpp) into a module file for the running host (<name>.mex in
%   Octave, <name>.<mexext> in MATLAB), and its help file <name>.m is copied
%   beside it. Add OUTDIR to the path to use them.

  root = fileparts (mfilename ('fullpath'));
  if nargin < 1
    outdir = fullfile (root, 'build', 'mexfiles');
  end
  if ~exist (outdir, 'dir')
    mkdir (outdir);
  end
  frame = fullfile (root, 'frame');
  exportmap = fullfile (root, 'cmake', 'mex.map');
  in_octave = exist ('OCTAVE_VERSION', 'builtin') ~= 0;
  on_linux = isunix () && ~ismac ();

  % Every module is compiled with every source of the frame.
  shared = dir (fullfile (frame, '*.cpp'));
  shared = cellfun (@(f) fullfile (frame, f), {shared.name}, 'UniformOutput', false);

  sources = dir (fullfile (root, 'modules', '*.cpp'));
  for i = 1:numel (sources)
    [~, name] = fileparts (sources(i).name);
    args = [{['-I' frame], fullfile(root, 'modules', sources(i).name)}, ...
            shared, {'-output', fullfile(outdir, name)}];
    if in_octave
      % mkoctfile reads its compiler flags from the environment.
      old = getenv ('CXXFLAGS');
      setenv ('CXXFLAGS', [mkoctfile('-p', 'CXXFLAGS') ' -ffp-contract=off']);
      if on_linux
        args = [args, {['-Wl,--version-script=' exportmap]}];
      end
      cleanup = onCleanup (@() setenv ('CXXFLAGS', old));
      mex (args{:});
      clear cleanup;
    else
      flags = {'CXXFLAGS=$CXXFLAGS -ffp-contract=off'};
      if on_linux
        flags = [flags, {['LDFLAGS=$LDFLAGS -Wl,--version-script=' exportmap]}];
      end
      mex (flags{:}, args{:});
    end
    copyfile (fullfile (root, 'modules', [name '.m']), fullfile (outdir, [name '.m']));
    fprintf ('built %s\n', name);
  end
end
