# Writes the program's version header (run with cmake -P at every build). The
# file is only rewritten when its text changes, so a build at the same
# revision recompiles nothing. A tree without git gives "unknown" for the
# build id, the branch and the commit time.
#   -DSOURCE_DIR=... -DTEMPLATE=... -DOUTPUT=... -DPROGRAM_VERSION_MAJOR/MINOR/PATCH=...
set(PROGRAM_BUILD_ID "unknown")
set(PROGRAM_BRANCH "unknown")
set(PROGRAM_COMMIT_TIME "unknown")
string(TIMESTAMP PROGRAM_COMMIT_YEAR "%Y" UTC)
find_program(GIT_EXECUTABLE git)
if(GIT_EXECUTABLE)
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse HEAD
    OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(NOT failed AND revision MATCHES "^[0-9a-f]+$")
    string(SUBSTRING "${revision}" 0 8 PROGRAM_BUILD_ID)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --abbrev-ref HEAD
      OUTPUT_VARIABLE branch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND NOT branch STREQUAL "")
      # Only characters that can stand in a C string unescaped.
      string(REGEX REPLACE "[^A-Za-z0-9._/+-]" "_" PROGRAM_BRANCH "${branch}")
    endif()
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" log -1 --format=%cd
        "--date=format:%Y-%m-%d %H:%M:%S %z" HEAD
      OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND commit_time MATCHES "^([0-9][0-9][0-9][0-9])-[0-9][0-9]-[0-9][0-9] [0-9:]+ [+-][0-9][0-9][0-9][0-9]$")
      set(PROGRAM_COMMIT_TIME "${commit_time}")
      set(PROGRAM_COMMIT_YEAR "${CMAKE_MATCH_1}")
    endif()
  endif()
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
