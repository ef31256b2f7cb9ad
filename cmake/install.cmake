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
# and LICENSE into DOCDIR; the program lagkit-track into BINDIR, its Slurm
# task script into <prefix>/libexec/lagkit, the tracker as a library
# (<prefix>/lib/liblagkit.a, <prefix>/include/lagkit/lagkit.h,
# <prefix>/lib/pkgconfig/lagkit.pc) and the file engine over it
# (<prefix>/lib/liblagkit_engine.a, <prefix>/include/lagkit/lagkit_engine.h,
# <prefix>/lib/pkgconfig/lagkit-engine.pc), <prefix> being BINDIR's parent. A build
# without Octave installs the program and the library alone. It writes MDIR/install_manifest.txt: every file it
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
get_filename_component(PREFIXDIR "${BINDIR}" DIRECTORY)
set(LIBDIR "${PREFIXDIR}/lib")
set(INCDIR "${PREFIXDIR}/include/lagkit")
set(PCDIR "${PREFIXDIR}/lib/pkgconfig")
set(LIBEXECDIR "${PREFIXDIR}/libexec/lagkit")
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
    foreach(top IN ITEMS "${MEXDIR}" "${MDIR}" "${DOCDIR}" "${BINDIR}" "${LIBDIR}" "${INCDIR}" "${PCDIR}" "${LIBEXECDIR}")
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
# The program's and the library's files, where the build made them.
get_filename_component(_info_dir "${LAGKIT_BUILD_INFO}" DIRECTORY)
if(EXISTS "${_info_dir}/lagkit_install_targets.cmake")
  include("${_info_dir}/lagkit_install_targets.cmake")
endif()
if(NOT LAGKIT_HAVE_OCTAVE_FILES AND NOT LAGKIT_PROGRAM)
  message(FATAL_ERROR "lagkit: this build has neither Octave module files (mkoctfile was not found) nor lagkit-track (libsndfile was not found)")
endif()

# What is installed where: pairs of source file and folder.
set(mex_files)
set(m_files)
if(LAGKIT_HAVE_OCTAVE_FILES)
  foreach(m IN LISTS LAGKIT_INSTALL_MODULES LAGKIT_ENGINE_INSTALL_MODULES)
    if(NOT EXISTS "${LAGKIT_OCTAVE_DIR}/${m}.mex")
      message(FATAL_ERROR "lagkit: ${LAGKIT_OCTAVE_DIR}/${m}.mex is not built yet")
    endif()
    list(APPEND mex_files "${LAGKIT_OCTAVE_DIR}/${m}.mex" "${LAGKIT_SOURCE_DIR}/modules/${m}.m")
  endforeach()
  file(GLOB toolbox_files "${LAGKIT_SOURCE_DIR}/toolbox/*.m")
  file(GLOB example_files "${LAGKIT_SOURCE_DIR}/examples/*.m")
  set(m_files "${LAGKIT_OCTAVE_DIR}/lagkit_version.m" ${toolbox_files} ${example_files})
endif()
set(doc_files "${LAGKIT_SOURCE_DIR}/README.md" "${LAGKIT_SOURCE_DIR}/LICENSE")
set(bin_files)
set(libexec_files)
set(lib_files)
set(inc_files)
set(pc_files)
if(LAGKIT_PROGRAM)
  foreach(f IN ITEMS "${LAGKIT_PROGRAM}" "${LAGKIT_TASK_SCRIPT}" "${LAGKIT_CORE_LIBRARY}" "${LAGKIT_ENGINE_LIBRARY}")
    if(NOT EXISTS "${f}")
      message(FATAL_ERROR "lagkit: ${f} is not built yet")
    endif()
  endforeach()
  set(bin_files "${LAGKIT_PROGRAM}")
  set(libexec_files "${LAGKIT_TASK_SCRIPT}")
  # The tracker library as liblagkit.a, its header, and the pkg-config file
  # that names them.
  set(_stage "${_info_dir}/install-stage")
  file(MAKE_DIRECTORY "${_stage}")
  configure_file("${LAGKIT_CORE_LIBRARY}" "${_stage}/liblagkit.a" COPYONLY)
  file(WRITE "${_stage}/lagkit.pc"
"prefix=${PREFIXDIR}
libdir=\${prefix}/lib
includedir=\${prefix}/include/lagkit

Name: lagkit
Description: lagkit's period (f0) tracker
Version: ${LAGKIT_VERSION_TEXT}
Libs: -L\${libdir} -llagkit -lpthread
Cflags: -I\${includedir}
")
  # The file engine: reading with libsndfile, the formats, the corpus run.
  # Its header is engine.h under the name lagkit_engine.h. The archive is
  # static, so libsndfile is needed on every link of it: a requirement of
  # its own package file, not of lagkit.pc (the tracker alone needs none).
  configure_file("${LAGKIT_ENGINE_LIBRARY}" "${_stage}/liblagkit_engine.a" COPYONLY)
  configure_file("${LAGKIT_SOURCE_DIR}/core/engine.h" "${_stage}/lagkit_engine.h" COPYONLY)
  file(WRITE "${_stage}/lagkit-engine.pc"
"prefix=${PREFIXDIR}
libdir=\${prefix}/lib
includedir=\${prefix}/include/lagkit

Name: lagkit-engine
Description: lagkit's file engine: recordings read with libsndfile, tracked to files, corpora on every core
Version: ${LAGKIT_VERSION_TEXT}
Requires: lagkit = ${LAGKIT_VERSION_TEXT}, sndfile
Libs: -L\${libdir} -llagkit_engine
Cflags: -I\${includedir}
")
  set(lib_files "${_stage}/liblagkit.a" "${_stage}/liblagkit_engine.a")
  set(inc_files "${LAGKIT_SOURCE_DIR}/core/lagkit.h" "${_stage}/lagkit_engine.h")
  set(pc_files "${_stage}/lagkit.pc" "${_stage}/lagkit-engine.pc")
endif()

lagkit_uninstall()

# The folders this install creates: each install folder and its parents up
# to the first that exists.
set(created)
set(_tops)
foreach(pair IN ITEMS "mex:MEXDIR" "m:MDIR" "doc:DOCDIR" "bin:BINDIR" "libexec:LIBEXECDIR" "lib:LIBDIR" "inc:INCDIR" "pc:PCDIR")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 _group)
  list(GET pair 1 _var)
  if(${_group}_files)
    list(APPEND _tops "${${_var}}")
  endif()
endforeach()
foreach(top IN LISTS _tops)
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
set(libexec_dest "${LIBEXECDIR}")
set(lib_dest "${LIBDIR}")
set(inc_dest "${INCDIR}")
set(pc_dest "${PCDIR}")
foreach(group IN ITEMS mex m doc bin libexec lib inc pc)
  if(NOT ${group}_files)
    continue()
  endif()
  file(MAKE_DIRECTORY "${DESTDIR}${${group}_dest}")
  foreach(f IN LISTS ${group}_files)
    get_filename_component(name "${f}" NAME)
    message(STATUS "Installing: ${DESTDIR}${${group}_dest}/${name}")
    file(COPY "${f}" DESTINATION "${DESTDIR}${${group}_dest}" USE_SOURCE_PERMISSIONS)
    string(APPEND lines "file ${${group}_dest}/${name}\n")
  endforeach()
endforeach()
file(WRITE "${manifest}" "${lines}")
