function post_install (desc)
% Octave shows the help of a module only from a .m file in the folder of its
% .mex file, but pkg install puts the help files with the other .m files and
% the .mex files in the architecture folder. Move each help file beside its
% module file.
  if (~ isfield (desc, 'archprefix'))
    return;
  end
  mexfiles = dir (fullfile (desc.archprefix, '*', '*.mex'));
  for i = 1:numel (mexfiles)
    [~, name] = fileparts (mexfiles(i).name);
    help_file = fullfile (desc.dir, [name '.m']);
    if (exist (help_file, 'file'))
      [ok, msg] = movefile (help_file, mexfiles(i).folder);
      if (~ ok)
        error ('lagkit: could not move %s beside its module file: %s', help_file, msg);
      end
    end
  end
end
