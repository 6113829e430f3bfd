# Tests are Windows programs: ctest and the listing of their suites run them
# through a small wrapper that puts Wine in the build's own prefix with fixed
# settings.
set(CORVANTA_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix of the tests")
configure_file("${CMAKE_SOURCE_DIR}/scripts/wine-run.in" "${CMAKE_BINARY_DIR}/wine-run"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
  @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/wine-run")

# The tests' virtual display is one for the whole run. A test that opens
# windows takes one of its slots; a test that needs the keyboard focus or the
# screen to itself (real keys, the real mouse, reading the screen) takes them
# all, and tests that open no window still run beside it. ctest shares the
# slots out when it is given the file below (./test.sh gives it): without it,
# ctest ignores them.
set(CORVANTA_DISPLAY_SLOTS 1000)  # more tests than any run starts at once
set(CORVANTA_TEST_RESOURCES "${CMAKE_BINARY_DIR}/test-resources.json")
file(WRITE "${CORVANTA_TEST_RESOURCES}"
  "{\"version\": {\"major\": 1, \"minor\": 0},\n"
  " \"local\": [{\"display\": [{\"id\": \"xvfb\", \"slots\": ${CORVANTA_DISPLAY_SLOTS}}]}]}\n")
set(CORVANTA_DISPLAY_SHARED "display:1")
set(CORVANTA_DISPLAY_ALONE "display:${CORVANTA_DISPLAY_SLOTS}")
# The tests that need the display alone run first, one after another, with
# tests that open no window beside them, and the window tests after them
# (DEPENDS orders them; a test left out of a run is no longer waited for).
# Otherwise ctest's turn for them comes only when no window test runs, which
# in a whole run is at its end, with the other processors idle.
set(CORVANTA_DISPLAY_ALONE_COST 1000000)

# corvanta_display_alone(TEST...): named tests that need the display to themselves.
function(corvanta_display_alone)
  set_tests_properties(${ARGN} PROPERTIES RESOURCE_GROUPS "${CORVANTA_DISPLAY_ALONE}"
    COST ${CORVANTA_DISPLAY_ALONE_COST})
  set_property(GLOBAL APPEND PROPERTY corvanta_named_display_alone_tests ${ARGN})
endfunction()

# corvanta_order_display_tests(): after every test of the folder is added.
# Each test named in it whose labels say it opens windows ("gui"), or that
# starts Wine's own programs (the harness), takes a slot of the display,
# unless it was given the display alone; a test named with a slot runs after
# the named tests that have it alone. Each suite of a window test program
# runs after every test that has the display alone: the suites are known
# only when ctest lists them, so a file included after all listings orders
# them.
function(corvanta_order_display_tests)
  get_property(named_alone GLOBAL PROPERTY corvanta_named_display_alone_tests)
  get_property(named_tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS named_tests)
    get_test_property(${test} LABELS labels)
    get_test_property(${test} RESOURCE_GROUPS groups)
    if(NOT groups AND labels MATCHES "gui|harness")
      set(groups "${CORVANTA_DISPLAY_SHARED}")
      set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS "${groups}")
    endif()
    if(groups STREQUAL CORVANTA_DISPLAY_SHARED)
      set_tests_properties(${test} PROPERTIES DEPENDS "${named_alone}")
    endif()
  endforeach()
  set(order_file "${CMAKE_CURRENT_BINARY_DIR}/display_order.cmake")
  file(WRITE "${order_file}"
"# Written by corvanta_order_display_tests (cmake/WineTesting.cmake).
set(alone \${CORVANTA_DISPLAY_ALONE_TESTS} [==[${named_alone}]==])
foreach(test IN LISTS CORVANTA_DISPLAY_SHARED_TESTS)
  set_tests_properties(\"\${test}\" PROPERTIES DEPENDS \"\${alone}\")
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${order_file}")
endfunction()

# corvanta_add_test(NAME LABEL SOURCES... [options]): one GoogleTest program
# of engine code whose suites each become a ctest test (NAME:Suite) that runs
# the suite's cases in one process, labelled by subsystem for `ctest -L`. It
# links the engine alone, so it cannot reach window code.
#
# Options, after the sources, for tests that need more than the defaults:
#   TIMEOUT seconds          each case's share of its suite's limit (120 when
#                            not given)
#   RUN_SERIAL               no other test runs meanwhile
#   DISPLAY_ALONE            (window tests) no other window test runs
#                            meanwhile; tests that open no window still do
#   SERIAL_SUITES suite...   these suites alone run with no other test: a
#                            suite that defines a drive in the shared prefix
#                            (Wine resolves other processes' paths through
#                            another drive while it does)
#   LARGE_MEMORY_SUITES suite...
#                            these suites take a gigabyte or more at once:
#                            they take turns (the resource lock
#                            large_memory), so that a few of them side by side
#                            do not exhaust a small machine's memory
#   RESOURCE_LOCK name       tests holding the same name take turns
#   FIXTURES_REQUIRED name   the fixture a ctest setup test makes first
#   ENVIRONMENT VAR=value... set for each case
#   EMULATOR path            runs the program through this wrapper, not wine-run
function(corvanta_add_test name label)
  _corvanta_test_program(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE corvanta_engine corvanta_test_support corvanta_test_main)
  corvanta_engine_only(${name})
  _corvanta_parse_test_options(${ARGN})
  if(test_DISPLAY_ALONE)
    message(FATAL_ERROR "${name}: engine tests open no window; DISPLAY_ALONE is for window tests")
  endif()
  _corvanta_discover(${name} "${label}" NONE ${ARGN})
endfunction()

# corvanta_add_window_test(NAME LABEL SOURCES... [options]): the same for the
# window side; message boxes are answered instead of waiting for a person.
# Its suites share the display with the other window tests, or have it alone
# (DISPLAY_ALONE).
function(corvanta_add_window_test name label)
  _corvanta_test_program(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE corvanta_window corvanta_test_support corvanta_window_test_main)
  _corvanta_parse_test_options(${ARGN})
  if(test_DISPLAY_ALONE)
    _corvanta_discover(${name} "${label}" ALONE ${ARGN})
  else()
    _corvanta_discover(${name} "${label}" SHARED ${ARGN})
  endif()
endfunction()

macro(_corvanta_parse_test_options)
  cmake_parse_arguments(test "RUN_SERIAL;DISPLAY_ALONE" "TIMEOUT;RESOURCE_LOCK;FIXTURES_REQUIRED;EMULATOR"
    "ENVIRONMENT;SERIAL_SUITES;LARGE_MEMORY_SUITES" ${ARGN})
endmacro()

# corvanta_use_test_headers(TARGET): the target's files read the tests'
# precompiled header (tests/CMakeLists.txt) when the build makes one.
function(corvanta_use_test_headers target)
  if(TARGET corvanta_test_headers)
    target_precompile_headers(${target} REUSE_FROM corvanta_test_headers)
  endif()
endfunction()

function(_corvanta_test_program name)
  _corvanta_parse_test_options(${ARGN})
  add_executable(${name} ${test_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
  corvanta_use_test_headers(${name})
  # Discovery reads the emulator when it is set up, so it is set first.
  if(test_EMULATOR)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${test_EMULATOR}")
  endif()
endfunction()

# DISPLAY: ALONE, SHARED or NONE (corvanta_add_suites).
function(_corvanta_discover name label display)
  _corvanta_parse_test_options(${ARGN})
  # Test discovery cannot pass a list of labels through, so several labels
  # become one ("util-gui"); `ctest -L` takes a regular expression, so both
  # -L util and -L gui still select it.
  string(REPLACE ";" "-" labels "${label}")
  if(NOT test_TIMEOUT)
    set(test_TIMEOUT 120)
  endif()
  set(properties LABELS "${labels}")
  if(test_RUN_SERIAL)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  foreach(property FIXTURES_REQUIRED ENVIRONMENT)
    if(test_${property})
      list(APPEND properties ${property} "${test_${property}}")
    endif()
  endforeach()
  set(emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
  if(test_EMULATOR)
    set(emulator "${test_EMULATOR}")
  endif()
  # Each suite of the program becomes one ctest test (named program:Suite),
  # listed when ctest starts, as the program may not run while it is built.
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  set(property_args "")
  foreach(property IN LISTS properties)
    string(APPEND property_args " [==[${property}]==]")
  endforeach()
  file(GENERATE OUTPUT "${include_file}" CONTENT
"if(NOT EXISTS [==[${suites_file}]==] OR
   NOT [==[${suites_file}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${name}>]==] OR
   NOT [==[${suites_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
  include([==[${CMAKE_SOURCE_DIR}/cmake/TestSuites.cmake]==])
  corvanta_add_suites(PROGRAM [==[$<TARGET_FILE:${name}>]==] NAME ${name}
    EMULATOR [==[${emulator}]==] WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==]
    CTEST_FILE [==[${suites_file}]==] CASE_TIMEOUT ${test_TIMEOUT} DISPLAY ${display}
    DISPLAY_ALONE [==[${CORVANTA_DISPLAY_ALONE}]==] DISPLAY_SHARED [==[${CORVANTA_DISPLAY_SHARED}]==]
    DISPLAY_ALONE_COST ${CORVANTA_DISPLAY_ALONE_COST}
    SERIAL_SUITES ${test_SERIAL_SUITES} LARGE_MEMORY_SUITES ${test_LARGE_MEMORY_SUITES}
    RESOURCE_LOCKS ${test_RESOURCE_LOCK} PROPERTIES${property_args})
endif()
include([==[${suites_file}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
