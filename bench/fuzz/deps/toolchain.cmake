# The native fuzzing prefix: this Linux host, clang through the wrappers
# beside this file, static libraries of the prefix found before the system's.
set(CMAKE_C_COMPILER "${CMAKE_CURRENT_LIST_DIR}/cc")
set(CMAKE_CXX_COMPILER "${CMAKE_CURRENT_LIST_DIR}/c++")
set(CMAKE_AR llvm-ar-14 CACHE FILEPATH "")
set(CMAKE_RANLIB llvm-ranlib-14 CACHE FILEPATH "")
if(DEFINED ENV{CORVANTA_DEPS_PREFIX})
  set(CORVANTA_DEPS_PREFIX "$ENV{CORVANTA_DEPS_PREFIX}" CACHE PATH "")
endif()
list(PREPEND CMAKE_PREFIX_PATH "${CORVANTA_DEPS_PREFIX}")
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
