# Tests are Windows programs: ctest and GoogleTest's discovery run them through
# a small wrapper that puts Wine in the build's own prefix with fixed settings.
set(CORVANTA_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix of the tests")
configure_file("${CMAKE_SOURCE_DIR}/scripts/wine-run.in" "${CMAKE_BINARY_DIR}/wine-run"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
  @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/wine-run")

include(GoogleTest)

# corvanta_add_test(NAME LABEL SOURCES...): one GoogleTest program of engine
# code whose cases each become a ctest test, labelled by subsystem for
# `ctest -L`. It links the engine alone, so it cannot reach window code.
function(corvanta_add_test name label)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE corvanta_engine corvanta_test_support corvanta_test_main)
  corvanta_engine_only(${name})
  _corvanta_discover(${name} "${label}")
endfunction()

# corvanta_add_window_test(NAME LABEL SOURCES...): the same for the window
# side; message boxes are answered instead of waiting for a person.
function(corvanta_add_window_test name label)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE corvanta_window corvanta_test_support corvanta_window_test_main)
  _corvanta_discover(${name} "${label}")
endfunction()

function(_corvanta_discover name label)
  # Test discovery cannot pass a list of labels through, so several labels
  # become one ("util-gui"); `ctest -L` takes a regular expression, so both
  # -L util and -L gui still select it.
  string(REPLACE ";" "-" labels "${label}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES
    PROPERTIES LABELS "${labels}" TIMEOUT 120)
endfunction()
