# Run by ctest before it runs the tests: lists the cases of one GoogleTest
# program and adds one ctest test a suite, which runs all of that suite's cases
# in one process. Starting a test program under Wine costs about 0.4 s of
# processor time; with a process a case, those starts alone were a third of
# the tests' processor time.

# corvanta_add_suites(PROGRAM exe NAME name EMULATOR wrapper WORKING_DIR dir
#                     CTEST_FILE file CASE_TIMEOUT seconds
#                     DISPLAY ALONE|SHARED|NONE DISPLAY_ALONE groups
#                     DISPLAY_SHARED groups DISPLAY_ALONE_COST cost
#                     [SERIAL_SUITES suite...] [LARGE_MEMORY_SUITES suite...]
#                     [RESOURCE_LOCKS name...] [PROPERTIES ...])
# writes into CTEST_FILE a test named "name:Suite" for each suite, with the
# given properties and a time limit of CASE_TIMEOUT for each of its cases;
# the SERIAL_SUITES run with no other test beside them, and the
# LARGE_MEMORY_SUITES hold the lock large_memory beside the RESOURCE_LOCKS.
# Until ctest has timed a suite, that limit is also its expected cost, so that
# on a first run the long suites start first rather than last. A window
# test's suites take the display alone or a slot of it (the resource groups
# given) and are added to CORVANTA_DISPLAY_ALONE_TESTS or
# CORVANTA_DISPLAY_SHARED_TESTS, which the display's ordering reads
# (corvanta_order_display_tests).
function(corvanta_add_suites)
  cmake_parse_arguments(arg ""
    "PROGRAM;NAME;EMULATOR;WORKING_DIR;CTEST_FILE;CASE_TIMEOUT;DISPLAY;DISPLAY_ALONE;DISPLAY_SHARED;DISPLAY_ALONE_COST"
    "SERIAL_SUITES;LARGE_MEMORY_SUITES;RESOURCE_LOCKS;PROPERTIES" ${ARGN})
  execute_process(COMMAND "${arg_EMULATOR}" "${arg_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${arg_WORKING_DIR}"
    TIMEOUT 60
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${arg_PROGRAM} did not list its tests (${result}):\n${listing}\n${errors}")
  endif()

  string(REPLACE "\r" "" listing "${listing}")
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    # "Suite." (a typed suite adds "  # TypeParam = ..."), then its cases
    # indented by two blanks (a parameterised case adds "  # GetParam() = ...").
    if(line MATCHES "^([^ ]+)\\.(  #.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set("cases_${suite}" 0)
    elseif(line MATCHES "^  [^ ]" AND NOT suite STREQUAL "")
      math(EXPR "cases_${suite}" "${cases_${suite}} + 1")
    endif()
  endforeach()
  if(suites STREQUAL "")
    message(FATAL_ERROR "${arg_PROGRAM} listed no tests:\n${listing}")
  endif()

  set(properties "")
  foreach(property IN LISTS arg_PROPERTIES)
    string(APPEND properties " [==[${property}]==]")
  endforeach()
  set(script "")
  set(names "")
  foreach(suite IN LISTS suites)
    math(EXPR timeout "${arg_CASE_TIMEOUT} * ${cases_${suite}}")
    set(test "[==[${arg_NAME}:${suite}]==]")
    # ctest reads this file with no policies set, so no IN_LIST.
    list(FIND arg_SERIAL_SUITES "${suite}" serial_index)
    set(serial "")
    if(NOT serial_index EQUAL -1)
      set(serial " RUN_SERIAL TRUE")
    endif()
    set(locks ${arg_RESOURCE_LOCKS})
    list(FIND arg_LARGE_MEMORY_SUITES "${suite}" large_memory_index)
    if(NOT large_memory_index EQUAL -1)
      list(APPEND locks large_memory)
    endif()
    set(lock "")
    if(locks)
      set(lock " RESOURCE_LOCK [==[${locks}]==]")
    endif()
    set(cost ${timeout})
    set(display "")
    if(arg_DISPLAY STREQUAL "ALONE")
      set(cost ${arg_DISPLAY_ALONE_COST})
      set(display " RESOURCE_GROUPS [==[${arg_DISPLAY_ALONE}]==]")
    elseif(arg_DISPLAY STREQUAL "SHARED")
      set(display " RESOURCE_GROUPS [==[${arg_DISPLAY_SHARED}]==]")
    endif()
    string(APPEND names " ${test}")
    string(APPEND script
      "add_test(${test} [==[${arg_EMULATOR}]==] [==[${arg_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties(${test} PROPERTIES WORKING_DIRECTORY [==[${arg_WORKING_DIR}]==] TIMEOUT ${timeout}"
      " COST ${cost}${serial}${lock}${display}${properties})\n")
  endforeach()
  if(arg_DISPLAY STREQUAL "ALONE" OR arg_DISPLAY STREQUAL "SHARED")
    string(APPEND script "list(APPEND CORVANTA_DISPLAY_${arg_DISPLAY}_TESTS${names})\n")
  endif()
  file(WRITE "${arg_CTEST_FILE}" "${script}")
endfunction()
