# Checked builds. LAGKIT_SANITIZE builds the stand-in host, the module files
# and the unit tests with AddressSanitizer and UndefinedBehaviorSanitizer (gcc
# or clang); every report ends the process with a failure. LAGKIT_FUZZ (clang
# only) builds the host the same way and one libFuzzer target per module
# instead of the module files and tests (tests/fuzz).
option(LAGKIT_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(LAGKIT_FUZZ "Build the libFuzzer targets (clang) instead of the module files and tests" OFF)

if(LAGKIT_SANITIZE OR LAGKIT_FUZZ)
  # float-cast-overflow: a double converted to an integer it does not fit is
  # undefined; gcc leaves it out of -fsanitize=undefined.
  set(LAGKIT_SANITIZERS address,undefined,float-cast-overflow)
  add_compile_options(-fsanitize=${LAGKIT_SANITIZERS} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${LAGKIT_SANITIZERS})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT LAGKIT_FUZZ)
    # Module files are linked with --no-undefined: clang's sanitizer runtime
    # must then be a shared library they can link against.
    add_link_options(-shared-libsan)
  endif()
endif()

if(LAGKIT_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "LAGKIT_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  set(LAGKIT_OCTAVE OFF CACHE BOOL "" FORCE)
  set(BUILD_TESTING OFF CACHE BOOL "" FORCE)
endif()
