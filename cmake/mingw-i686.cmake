# 32-bit Windows (.mexw32) cross-built with Debian's mingw-w64 (i686).
# The compiler's run-time libraries are linked in statically (every DLL names
# its exports in a .def file, so none of theirs is re-exported), so a module file needs no DLL besides the host's and the
# system's. The posix thread model gives GoogleTest its std::mutex. When wine
# can run here, the tests run under it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(_prefix i686-w64-mingw32)
set(CMAKE_C_COMPILER ${_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${_prefix}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
find_program(LAGKIT_WINE NAMES wine)
if(LAGKIT_WINE)
  # wine runs only where the kernel runs 32-bit programs: ask it first.
  execute_process(COMMAND ${LAGKIT_WINE} --version
    RESULT_VARIABLE _wine_runs OUTPUT_QUIET ERROR_QUIET)
  if(_wine_runs EQUAL 0)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${LAGKIT_WINE})
  endif()
endif()

# The Octave on this machine is a 64-bit Linux one: no Octave module files
# for this target.
set(LAGKIT_OCTAVE OFF CACHE BOOL "Also build the module files for GNU Octave")
