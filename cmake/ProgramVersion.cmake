# Writes the program's version header (run with cmake -P at every build). The
# file is only rewritten when its text changes, so a build at the same
# revision recompiles nothing.
#   -DSOURCE_DIR=... -DTEMPLATE=... -DOUTPUT=... -DPROGRAM_VERSION_MAJOR/MINOR/PATCH=...
set(PROGRAM_BUILD_ID "00000000")
find_program(GIT_EXECUTABLE git)
if(GIT_EXECUTABLE)
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse HEAD
    OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(NOT failed AND revision MATCHES "^[0-9a-f]+$")
    string(SUBSTRING "${revision}" 0 8 PROGRAM_BUILD_ID)
  endif()
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
