# cmake -D EXE=... -D OUT=... -D WORKDIR=... -D TIMEOUT=... -D LABELS=a,b -P gtest_suites.cmake
#
# Runs after a test binary is linked: lists its tests and writes OUT, a ctest
# file with one test per suite (`--gtest_filter=Suite.*`). Most tests take a
# few milliseconds while starting an instrumented binary takes a few hundred,
# so one process per suite instead of one per test takes most of a test
# stage's time away; a failing suite's output names the test that failed.
cmake_minimum_required(VERSION 3.20)
foreach(_v EXE OUT WORKDIR TIMEOUT)
  if(NOT DEFINED ${_v})
    message(FATAL_ERROR "gtest_suites.cmake: ${_v} is not set")
  endif()
endforeach()

execute_process(COMMAND "${EXE}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKDIR}"
                TIMEOUT 60
                RESULT_VARIABLE _rc
                OUTPUT_VARIABLE _out
                ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${EXE} failed (${_rc}):\n${_out}\n${_err}")
endif()

string(REPLACE "," ";" _labels "${LABELS}")
string(REPLACE "\n" ";" _lines "${_out}")
set(_text "")
set(_suites "")
foreach(_line IN LISTS _lines)
  # Suite lines start in the first column ("Suite." or "Prefix/Suite.  # TypeParam = ..."),
  # test lines are indented below them.
  if(_line MATCHES "^([A-Za-z0-9_/]+)\\.")
    set(_suite "${CMAKE_MATCH_1}")
    # A disabled suite runs nothing; gtest leaves disabled tests of a suite out by itself.
    if(_suite MATCHES "(^|/)DISABLED_")
      continue()
    endif()
    list(APPEND _suites "${_suite}")
    string(APPEND _text "add_test([==[${_suite}]==] [==[${EXE}]==] [==[--gtest_filter=${_suite}.*]==])\n")
    string(APPEND _text "set_tests_properties([==[${_suite}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==] TIMEOUT ${TIMEOUT}")
    if(_labels)
      string(APPEND _text " LABELS [==[${_labels}]==]")
    endif()
    string(APPEND _text ")\n")
  endif()
endforeach()
if(NOT _suites)
  message(FATAL_ERROR "${EXE} lists no tests:\n${_out}")
endif()
file(WRITE "${OUT}" "${_text}")
