# Installs or uninstalls lagkit (cmake -P script; make install and make
# uninstall run it, and so does cmake --install).
#
#   cmake -DACTION=install -DLAGKIT_BUILD_INFO=<build>/lagkit_install_info.cmake
#         -DMEXDIR=<dir> -DMDIR=<dir> -DDOCDIR=<dir> -DBINDIR=<dir> [-DDESTDIR=<dir>]
#         -P cmake/install.cmake
#   cmake -DACTION=uninstall -DMEXDIR=<dir> -DMDIR=<dir> -DDOCDIR=<dir> -DBINDIR=<dir>
#         [-DDESTDIR=<dir>] -P ...
#
# install puts each Octave module file with its help file into MEXDIR;
# lagkit_version.m, every toolbox/*.m and examples/*.m into MDIR; README.md
# and LICENSE into DOCDIR; the shell commands (bin/*) into BINDIR. It writes MDIR/install_manifest.txt: every file it
# wrote and every folder it created. uninstall removes exactly those files,
# then those folders where they are empty, then the manifest. An install
# over an earlier one first removes the earlier one. The four folders are
# absolute; DESTDIR (or the environment's DESTDIR) is put in front of each,
# and never written into the manifest.
cmake_minimum_required(VERSION 3.18)

foreach(v ACTION MEXDIR MDIR DOCDIR BINDIR)
  if(NOT DEFINED ${v} OR "${${v}}" STREQUAL "")
    message(FATAL_ERROR "install.cmake needs -D${v}=...")
  endif()
endforeach()
if(NOT DEFINED DESTDIR)
  set(DESTDIR "$ENV{DESTDIR}")
endif()
foreach(v MEXDIR MDIR DOCDIR BINDIR)
  if(NOT IS_ABSOLUTE "${${v}}")
    message(FATAL_ERROR "lagkit: ${v} should be an absolute path, not '${${v}}'")
  endif()
  file(TO_CMAKE_PATH "${${v}}" ${v})
  string(REGEX REPLACE "/+$" "" ${v} "${${v}}")
endforeach()
set(manifest "${DESTDIR}${MDIR}/install_manifest.txt")

# Removes what the manifest lists. Every entry must lie inside one of the
# four folders, so that a damaged manifest cannot remove anything else.
function(lagkit_uninstall)
  if(NOT EXISTS "${manifest}")
    return()
  endif()
  file(STRINGS "${manifest}" lines)
  set(files)
  set(dirs)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^(file|dir) (/.*)$")
      message(FATAL_ERROR "lagkit: unreadable line in ${manifest}: ${line}")
    endif()
    set(kind ${CMAKE_MATCH_1})
    set(path "${CMAKE_MATCH_2}")
    # A file lies inside an install folder; a folder is one of them or one
    # of their parents.
    set(inside FALSE)
    foreach(top IN ITEMS "${MEXDIR}" "${MDIR}" "${DOCDIR}" "${BINDIR}")
      if(kind STREQUAL "file")
        string(FIND "${path}" "${top}/" at)
      else()
        string(FIND "${top}/" "${path}/" at)
      endif()
      if(at EQUAL 0)
        set(inside TRUE)
      endif()
    endforeach()
    if(path MATCHES "(^|/)\\.\\.?(/|$)" OR NOT inside)
      message(FATAL_ERROR "lagkit: ${manifest} lists ${path}, outside the install folders")
    endif()
    if(kind STREQUAL "file")
      list(APPEND files "${path}")
    else()
      list(APPEND dirs "${path}")
    endif()
  endforeach()
  foreach(f IN LISTS files)
    if(EXISTS "${DESTDIR}${f}" OR IS_SYMLINK "${DESTDIR}${f}")
      message(STATUS "Removing: ${DESTDIR}${f}")
      file(REMOVE "${DESTDIR}${f}")
    endif()
  endforeach()
  file(REMOVE "${manifest}")
  # Deepest first; a folder that holds anything else stays.
  list(SORT dirs)
  list(REVERSE dirs)
  foreach(d IN LISTS dirs)
    if(IS_DIRECTORY "${DESTDIR}${d}")
      file(GLOB left "${DESTDIR}${d}/*" "${DESTDIR}${d}/.*")
      if(left)
        message(STATUS "Keeping ${DESTDIR}${d}: not empty")
      else()
        file(REMOVE_RECURSE "${DESTDIR}${d}")
      endif()
    endif()
  endforeach()
endfunction()

if(ACTION STREQUAL "uninstall")
  if(NOT EXISTS "${manifest}")
    message(FATAL_ERROR "lagkit: nothing to uninstall: no ${manifest}")
  endif()
  lagkit_uninstall()
  return()
elseif(NOT ACTION STREQUAL "install")
  message(FATAL_ERROR "install.cmake: ACTION is install or uninstall, not '${ACTION}'")
endif()

if(NOT DEFINED LAGKIT_BUILD_INFO OR NOT EXISTS "${LAGKIT_BUILD_INFO}")
  message(FATAL_ERROR "install.cmake needs -DLAGKIT_BUILD_INFO=<build>/lagkit_install_info.cmake")
endif()
include("${LAGKIT_BUILD_INFO}")
if(NOT LAGKIT_HAVE_OCTAVE_FILES)
  message(FATAL_ERROR "lagkit: this build has no Octave module files (mkoctfile was not found)")
endif()

# What is installed where: pairs of source file and folder.
set(mex_files)
foreach(m IN LISTS LAGKIT_INSTALL_MODULES)
  if(NOT EXISTS "${LAGKIT_OCTAVE_DIR}/${m}.mex")
    message(FATAL_ERROR "lagkit: ${LAGKIT_OCTAVE_DIR}/${m}.mex is not built yet")
  endif()
  list(APPEND mex_files "${LAGKIT_OCTAVE_DIR}/${m}.mex" "${LAGKIT_SOURCE_DIR}/modules/${m}.m")
endforeach()
file(GLOB toolbox_files "${LAGKIT_SOURCE_DIR}/toolbox/*.m")
file(GLOB example_files "${LAGKIT_SOURCE_DIR}/examples/*.m")
set(m_files "${LAGKIT_OCTAVE_DIR}/lagkit_version.m" ${toolbox_files} ${example_files})
set(doc_files "${LAGKIT_SOURCE_DIR}/README.md" "${LAGKIT_SOURCE_DIR}/LICENSE")
file(GLOB bin_files "${LAGKIT_SOURCE_DIR}/bin/*")

lagkit_uninstall()

# The folders this install creates: each install folder and its parents up
# to the first that exists.
set(created)
foreach(top IN ITEMS "${MEXDIR}" "${MDIR}" "${DOCDIR}" "${BINDIR}")
  set(d "${top}")
  while(NOT IS_DIRECTORY "${DESTDIR}${d}" AND NOT d STREQUAL "/" AND NOT d STREQUAL "")
    list(APPEND created "${d}")
    get_filename_component(d "${d}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES created)

set(lines)
foreach(d IN LISTS created)
  string(APPEND lines "dir ${d}\n")
endforeach()
set(mex_dest "${MEXDIR}")
set(m_dest "${MDIR}")
set(doc_dest "${DOCDIR}")
set(bin_dest "${BINDIR}")
foreach(group IN ITEMS mex m doc bin)
  file(MAKE_DIRECTORY "${DESTDIR}${${group}_dest}")
  foreach(f IN LISTS ${group}_files)
    get_filename_component(name "${f}" NAME)
    message(STATUS "Installing: ${DESTDIR}${${group}_dest}/${name}")
    file(COPY "${f}" DESTINATION "${DESTDIR}${${group}_dest}")
    string(APPEND lines "file ${${group}_dest}/${name}\n")
  endforeach()
endforeach()
file(WRITE "${manifest}" "${lines}")
