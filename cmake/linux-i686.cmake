# 32-bit x86 Linux (.mexglx) with the build machine's gcc in -m32 mode
# (Debian: gcc-multilib, g++-multilib). lagkit.cmake adds SSE2 doubles for
# this target, so results match the 64-bit build bit for bit.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)
# Look for libraries among the 32-bit ones only.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# A kernel without 32-bit support cannot run the tests' programs; qemu's
# user-mode emulator (Debian: qemu-user) runs them there. The 32-bit loader
# itself tells which case this is.
execute_process(COMMAND /lib/ld-linux.so.2 --version
  RESULT_VARIABLE _native OUTPUT_QUIET ERROR_QUIET)
if(NOT _native EQUAL 0)
  find_program(LAGKIT_QEMU_I386 NAMES qemu-i386 qemu-i386-static)
  if(LAGKIT_QEMU_I386)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${LAGKIT_QEMU_I386})
  endif()
endif()

# The Octave on this machine is a 64-bit Linux one: no Octave module files
# for this target.
set(LAGKIT_OCTAVE OFF CACHE BOOL "Also build the module files for GNU Octave")
