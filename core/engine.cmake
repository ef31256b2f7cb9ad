# The file engine (engine.h): audio through libsndfile, the output formats,
# the corpus run and Slurm arrays, over the tracker library lagkit_core.
# Only this library links libsndfile; it is built where libsndfile is found
# and the target reads files as Linux does (not in the cross builds).
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND AND NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  pkg_check_modules(SNDFILE QUIET IMPORTED_TARGET sndfile)
endif()
if(TARGET PkgConfig::SNDFILE AND TARGET lagkit_core)
  find_package(Threads REQUIRED)
  add_library(lagkit_engine STATIC
    ${CMAKE_CURRENT_LIST_DIR}/audio.cpp
    ${CMAKE_CURRENT_LIST_DIR}/formats.cpp
    ${CMAKE_CURRENT_LIST_DIR}/names.cpp
    ${CMAKE_CURRENT_LIST_DIR}/records.cpp
    ${CMAKE_CURRENT_LIST_DIR}/write.cpp
    ${CMAKE_CURRENT_LIST_DIR}/corpus.cpp
    ${CMAKE_CURRENT_LIST_DIR}/slurm.cpp
    ${CMAKE_CURRENT_LIST_DIR}/util.cpp)
  target_include_directories(lagkit_engine PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_compile_options(lagkit_engine PRIVATE ${LAGKIT_FP_FLAGS})
  target_link_libraries(lagkit_engine PUBLIC lagkit_core PkgConfig::SNDFILE Threads::Threads)
  set_target_properties(lagkit_engine PROPERTIES POSITION_INDEPENDENT_CODE ON)
elseif(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  message(WARNING "libsndfile not found (Debian: libsndfile1-dev): lagkit-track and the file functions are not built")
endif()
