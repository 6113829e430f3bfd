# Flags shared by the program, its tests and benchmarks.
add_library(corvanta_flags INTERFACE)
target_compile_definitions(corvanta_flags INTERFACE
  _WIN32_WINNT=0x0A00 WINVER=0x0A00 NTDDI_VERSION=0x0A000000
  NOMINMAX STRICT)
target_compile_options(corvanta_flags INTERFACE
  -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers
  $<$<COMPILE_LANGUAGE:CXX>:-Wno-cast-function-type>)
# One self-contained exe: no libstdc++, libgcc or winpthread DLLs beside it.
target_link_options(corvanta_flags INTERFACE -static -static-libgcc -static-libstdc++)
# Sections start on page boundaries in the file as in memory, so Wine maps
# the exe instead of reading all of it (the line tables make it ~120 MB) with
# every process start: 2-3 s less per start under load.
set(CORVANTA_PAGE_SIZE 0x1000)
target_link_options(corvanta_flags INTERFACE -Wl,--file-alignment,${CORVANTA_PAGE_SIZE})

# No system library comes by default: the engine names the kernel-side ones
# it needs, the window side adds its own, so a drawing call in the engine
# fails to link.
foreach(lang C CXX)
  set(CMAKE_${lang}_STANDARD_LIBRARIES "")
endforeach()
set(CORVANTA_ENGINE_SYSTEM_LIBS kernel32 ntdll advapi32 shell32 ole32 uuid)
set(CORVANTA_WINDOW_SYSTEM_LIBS user32 gdi32 gdiplus comctl32 comdlg32 winspool msimg32)

# Engine code must not include window headers. Every header of the window
# library gets a stand-in of the same name that stops the build, and engine
# targets search the stand-ins first. The window library's own sources say
# which headers are its (see corvanta_guard_engine_from), wherever they live.
set(CORVANTA_ENGINE_GUARD_DIR "${CMAKE_BINARY_DIR}/engine-guard")
file(REMOVE_RECURSE "${CORVANTA_ENGINE_GUARD_DIR}")

# corvanta_guard_engine_from(TARGET): the headers TARGET lists, and the header
# beside each of its source files, become stand-ins that stop an engine build.
function(corvanta_guard_engine_from window_target)
  get_target_property(sources ${window_target} SOURCES)
  get_target_property(source_dir ${window_target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    if(IS_ABSOLUTE "${source}")
      continue()
    endif()
    string(REGEX REPLACE "\\.(cpp|h)$" ".h" header "${source}")
    if(NOT header MATCHES "\\.h$" OR NOT EXISTS "${source_dir}/${header}")
      continue()
    endif()
    file(WRITE "${CORVANTA_ENGINE_GUARD_DIR}/${header}"
      "#error \"${header} belongs to the window side; engine code cannot include it\"\n")
  endforeach()
endfunction()

# corvanta_engine_only(TARGET): the target is engine code or an engine test.
function(corvanta_engine_only target)
  target_include_directories(${target} BEFORE PRIVATE "${CORVANTA_ENGINE_GUARD_DIR}")
endfunction()
