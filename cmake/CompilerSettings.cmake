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
