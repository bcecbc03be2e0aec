# Helpers shared by every folder's CMakeLists.txt.

# Adds every directory below ROOT that has a CMakeLists.txt, shallowest first.
function(vemra_add_subdirectories ROOT)
  file(GLOB_RECURSE _lists RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${ROOT}/*/CMakeLists.txt)
  list(SORT _lists)
  foreach(_l IN LISTS _lists)
    get_filename_component(_d ${_l} DIRECTORY)
    add_subdirectory(${CMAKE_SOURCE_DIR}/${_d} ${CMAKE_BINARY_DIR}/${_d})
  endforeach()
endfunction()

# vemra_library(NAME [FOLDERS sub...] [DEPS lib...] [SYSTEM lib...])
# A static library of every .cpp/.c file in the calling folder and in the
# subfolders FOLDERS names (folders of one library, which have no
# CMakeLists.txt of their own); other subfolders declare their own libraries.
# Headers are included as "folder/sub/file.h" from src/.
function(vemra_library NAME)
  cmake_parse_arguments(A "" "" "FOLDERS;DEPS;SYSTEM" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(_f IN LISTS A_FOLDERS)
    file(GLOB _sub CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${_f}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${_f}/*.c)
    list(APPEND _src ${_sub})
  endforeach()
  if(_src)
    add_library(${NAME} STATIC ${_src})
    set_property(GLOBAL APPEND PROPERTY VEMRA_ENGINE_LIBRARIES ${NAME})
    target_include_directories(${NAME} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tools)
    target_link_libraries(${NAME} PUBLIC ${A_DEPS} ${A_SYSTEM} Threads::Threads)
    vemra_unity(${NAME} ${A_FOLDERS})
  else()
    add_library(${NAME} INTERFACE)
    target_include_directories(${NAME} INTERFACE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tools)
    target_link_libraries(${NAME} INTERFACE ${A_DEPS} ${A_SYSTEM} Threads::Threads)
  endif()
endfunction()

# Unity builds: the .cpp files of one library or test binary are compiled a few
# at a time as one translation unit (up to VEMRA_UNITY_BATCH files each), which
# parses their shared headers once instead of once per file. A small batch keeps
# the cost of one changed file low. Two files share a batch only when neither
# one's file-local names (static functions, anonymous namespaces, const
# variables) meet the other's names or the names of the headers the other
# includes, and their file-scope using-directives are the same; files that
# leak a macro are compiled on their own. The plan is scripts/check-unity's,
# so such a clash can neither fail the build nor silently form an overload
# set; every build checks the batches still fit the sources.
# A file can be kept out by hand in its folder's CMakeLists.txt:
#   set_source_files_properties(file.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# (files with COMPILE_OPTIONS or COMPILE_DEFINITIONS of their own never join).
option(VEMRA_UNITY "Compile each folder's sources in unity batches" ON)
set(VEMRA_UNITY_BATCH 8 CACHE STRING "Source files per unity translation unit")
if(VEMRA_UNITY)
  find_package(Python3 COMPONENTS Interpreter)
  if(NOT Python3_Interpreter_FOUND)
    message(STATUS "No python3: every file is compiled on its own (no unity build)")
    set(VEMRA_UNITY OFF)
  endif()
endif()
if(VEMRA_UNITY)
  # The plan of the batches (scripts/check-unity), made now and checked again
  # by every build against the sources as they are then.
  set(_vemra_unity_plan ${CMAKE_BINARY_DIR}/unity-batches.txt)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/check-unity
                          --batch ${VEMRA_UNITY_BATCH} --list ${_vemra_unity_plan}
                  RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "scripts/check-unity failed")
  endif()
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_vemra_unity_plan})
  # Each folder's part of the plan, as "file=group" entries in a variable the
  # folder's targets read (vemra_unity).
  file(STRINGS ${_vemra_unity_plan} _vemra_unity_lines)
  foreach(_line IN LISTS _vemra_unity_lines)
    string(REGEX MATCH "^(.*)/([^/ ]+) ([^ ]+)$" _m "${_line}")
    string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_1}" _key)
    list(APPEND _vemra_unity_${_key} "${CMAKE_MATCH_2}=${CMAKE_MATCH_3}")
  endforeach()
  file(GLOB_RECURSE _vemra_unity_sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/tools/*.cpp ${CMAKE_SOURCE_DIR}/tests/*.cpp
       ${CMAKE_SOURCE_DIR}/bench/*.cpp ${CMAKE_SOURCE_DIR}/src/*.c)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/unity-plan.checked
                     COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/check-unity
                             --batch ${VEMRA_UNITY_BATCH} --verify ${_vemra_unity_plan}
                     COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/unity-plan.checked
                     DEPENDS ${_vemra_unity_sources} ${CMAKE_SOURCE_DIR}/scripts/check-unity
                     COMMENT "Checking that the unity batches still fit the sources" VERBATIM)
  add_custom_target(vemra_unity_plan ALL DEPENDS ${CMAKE_BINARY_DIR}/unity-plan.checked)
endif()
# vemra_unity(NAME [sub...]): the batches of the calling folder and of the
# subfolders named (planned per folder, so a subfolder's groups take its name).
function(vemra_unity NAME)
  if(VEMRA_UNITY)
    # Each batch is the files the plan gives one group; a file in none (kept
    # out, or sharing with nothing) is compiled on its own.
    set_target_properties(${NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    foreach(_f IN ITEMS "" ${ARGN})
      if(_f STREQUAL "")
        set(_dir "${_rel}")
        set(_prefix "")
      else()
        set(_dir "${_rel}/${_f}")
        set(_prefix "${_f}/")
      endif()
      string(MAKE_C_IDENTIFIER "${_dir}" _key)
      string(MAKE_C_IDENTIFIER "${_prefix}" _tag)
      foreach(_entry IN LISTS _vemra_unity_${_key})
        string(REPLACE "=" ";" _entry "${_entry}")
        list(GET _entry 0 _file)
        list(GET _entry 1 _group)
        set_source_files_properties(${_prefix}${_file} PROPERTIES UNITY_GROUP ${_tag}${_group})
      endforeach()
    endforeach()
    add_dependencies(${NAME} vemra_unity_plan)
  endif()
endfunction()

# Compile options of the test sources alone (the test binaries and their
# precompiled header), given after the build type's: the optimised CI build
# compiles the tests with "-O0;-g0" and links them against the engine
# libraries at -O2, so the suite runs on optimised engine code without paying
# to optimise the tests themselves (scripts/test).
set(VEMRA_TEST_COMPILE_OPTIONS "" CACHE STRING "Compile options for the test sources only (e.g. -O0;-g0)")

# The test folders (below tests/, a folder and everything under it) whose
# unit-test binaries this build makes; empty makes them all. Binaries with
# labels (e2e, gl) are always made. The optimised CI build names the folders of
# the engine's lower floors here (scripts/test).
set(VEMRA_UNIT_TEST_FOLDERS "" CACHE STRING "Only these test folders' unit-test binaries (e.g. core;script), empty for all")

# One precompiled header of the test framework, shared by every test binary
# whose compile flags match it (made by the first vemra_test).
function(_vemra_test_pch_target)
  if(NOT TARGET vemra_test_pch)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/vemra_test_pch.cpp
         CONTENT "// The shared precompiled test-framework header is built with this file.\n")
    add_library(vemra_test_pch OBJECT ${CMAKE_BINARY_DIR}/vemra_test_pch.cpp)
    target_link_libraries(vemra_test_pch PRIVATE GTest::gtest GTest::gmock)
    if(CMAKE_POSITION_INDEPENDENT_CODE)
      # The header is compiled as the test executables are (-fPIE), not as a
      # library object (-fPIC): clang refuses a header whose PIE level differs.
      # A flag outside COMPILE_OPTIONS, which _vemra_test_pch compares.
      set_target_properties(vemra_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF COMPILE_FLAGS -fPIE)
    endif()
    # SDL's compile flags define _REENTRANT for every binary that links it;
    # every test binary defines it, so that one header fits them all.
    target_compile_options(vemra_test_pch PRIVATE -D_REENTRANT ${VEMRA_TEST_COMPILE_OPTIONS})
    get_target_property(_opts vemra_test_pch COMPILE_OPTIONS)
    set_property(GLOBAL PROPERTY VEMRA_TEST_PCH_OPTIONS "${_opts}")
    target_precompile_headers(vemra_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
    # The test objects read the precompiled file itself, which compiling
    # vemra_test_pch writes; a dependency on that target orders only its
    # generated sources, not its compile, so a test object could start before
    # the file exists. This target waits for the file.
    set(_h ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/vemra_test_pch.dir/cmake_pch.hxx)
    set_property(GLOBAL PROPERTY VEMRA_TEST_PCH_HEADER ${_h})
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      add_custom_target(vemra_test_pch_built DEPENDS ${_h}.pch)
    else()
      add_custom_target(vemra_test_pch_built DEPENDS ${_h}.gch)
    endif()
    add_dependencies(vemra_test_pch_built vemra_test_pch)
  endif()
endfunction()
function(_vemra_test_pch NAME)
  get_target_property(_defs ${NAME} COMPILE_DEFINITIONS)
  get_target_property(_opts ${NAME} COMPILE_OPTIONS)
  get_property(_shared_opts GLOBAL PROPERTY VEMRA_TEST_PCH_OPTIONS)
  if(_defs OR NOT "${_opts}" STREQUAL "${_shared_opts}")
    target_precompile_headers(${NAME} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
    return()
  endif()
  # The shared header is used where it was built (target_precompile_headers'
  # REUSE_FROM would copy its 100+ MB into every test binary's folder).
  get_property(_h GLOBAL PROPERTY VEMRA_TEST_PCH_HEADER)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${NAME} PRIVATE "SHELL:-Xclang -include-pch -Xclang ${_h}.pch"
                           "SHELL:-Xclang -include -Xclang ${_h}")
  else()
    target_compile_options(${NAME} PRIVATE -Winvalid-pch "SHELL:-include ${_h}")
  endif()
  add_dependencies(${NAME} vemra_test_pch_built)
endfunction()

# Every test binary labelled e2e or gl, so that a build can make just those.
if(NOT TARGET vemra_e2e_tests)
  add_custom_target(vemra_e2e_tests)
endif()
# Every test binary that has threaded tests (vemra_test THREADED).
if(NOT TARGET vemra_threaded_tests)
  add_custom_target(vemra_threaded_tests)
endif()
# Every benchmark program, so that CI can check they still build.
if(NOT TARGET vemra_benches)
  add_custom_target(vemra_benches)
endif()

# vemra_test(NAME LIBS lib... [LABELS label...] [THREADED file...])
# One GoogleTest binary of every .cpp in the calling folder, registered with ctest.
# THREADED names the files (or patterns) whose tests run threads together: the
# ThreadSanitizer build (VEMRA_TSAN) compiles only those into the binary and
# labels its suites "threaded", and the target vemra_threaded_tests builds every
# such binary.
# Labels say which CI stage runs a binary's tests (scripts/test):
#   e2e  starts the real programs (vemra, vemra-datagen) on generated data;
#   gl   needs a real OpenGL context (llvmpipe pixel read-back).
# The sanitizer build runs every test but the gl ones; the ThreadSanitizer build
# of scripts/test makes and runs the e2e, gl and threaded binaries. A build
# makes only the unit-test binaries of the folders VEMRA_UNIT_TEST_FOLDERS
# names (scripts/test's build of the game heap's tests).
function(vemra_test NAME)
  cmake_parse_arguments(A "" "" "LIBS;LABELS;THREADED" ${ARGN})
  if(VEMRA_UNIT_TEST_FOLDERS AND NOT A_LABELS)
    file(RELATIVE_PATH _folder ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    set(_chosen OFF)
    foreach(_f IN LISTS VEMRA_UNIT_TEST_FOLDERS)
      string(FIND "${_folder}/" "${_f}/" _at)
      if(_at EQUAL 0)
        set(_chosen ON)
      endif()
    endforeach()
    if(NOT _chosen)
      return()
    endif()
  endif()
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(VEMRA_TSAN AND A_THREADED)
    list(TRANSFORM A_THREADED PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE _threaded)
    file(GLOB _src CONFIGURE_DEPENDS ${_threaded})
  endif()
  add_executable(${NAME} ${_src})
  if(A_THREADED)
    add_dependencies(vemra_threaded_tests ${NAME})
  endif()
  target_include_directories(${NAME} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tools ${CMAKE_SOURCE_DIR}/tests)
  if(VEMRA_SHARED_ENGINE)
    # Listed first, so the static libraries after it only give what the
    # shared engine lacks (the test folders' own support code).
    target_link_libraries(${NAME} PRIVATE vemra_engine)
  endif()
  target_link_libraries(${NAME} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  vemra_unity(${NAME})
  target_compile_options(${NAME} PRIVATE -D_REENTRANT ${VEMRA_TEST_COMPILE_OPTIONS})
  _vemra_test_pch_target()
  # The test framework's headers, parsed once per build: the binary takes the
  # shared precompiled header unless its folder gives it compile definitions of
  # its own (decided once the folder's CMakeLists.txt has run).
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _vemra_test_pch ${NAME})")
  set(_props TIMEOUT 300)
  if(A_LABELS)
    list(APPEND _props LABELS "${A_LABELS}")
    add_dependencies(vemra_e2e_tests ${NAME})
  endif()
  if("e2e" IN_LIST A_LABELS)
    # Each end-to-end test runs the game or the data builder for seconds: one
    # process per test, so they spread over the processors.
    gtest_discover_tests(${NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${_props}
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  else()
    # Unit tests take milliseconds and the binary's start hundreds of them:
    # one process per suite (cmake/gtest_suites.cmake).
    set(_suites ${CMAKE_CURRENT_BINARY_DIR}/${NAME}_suites.cmake)
    set(_unit_labels ${A_LABELS})
    if(VEMRA_TSAN AND A_THREADED)
      # Only the threaded files are in this binary: every suite of it is one
      # the ThreadSanitizer stage runs (ctest -L threaded).
      list(APPEND _unit_labels threaded)
    endif()
    string(REPLACE ";" "," _labels "${_unit_labels}")
    add_custom_command(TARGET ${NAME} POST_BUILD
                       COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${NAME}> -D OUT=${_suites}
                               -D WORKDIR=${CMAKE_CURRENT_BINARY_DIR} -D TIMEOUT=300 "-DLABELS=${_labels}"
                               -P ${CMAKE_SOURCE_DIR}/cmake/gtest_suites.cmake
                       BYPRODUCTS ${_suites} VERBATIM)
    set(_include ${CMAKE_CURRENT_BINARY_DIR}/${NAME}_include.cmake)
    file(WRITE ${_include}
         "if(EXISTS [==[${_suites}]==])\n"
         "  include([==[${_suites}]==])\n"
         "else()\n"
         "  add_test([==[${NAME}_NOT_BUILT]==] [==[${NAME}_NOT_BUILT]==])\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include})
  endif()
endfunction()

# vemra_bench(NAME LIBS lib...)
# Shared benchmark helpers live in bench/support ("support/...").
function(vemra_bench NAME)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${NAME} ${_src})
  target_include_directories(${NAME} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tools ${CMAKE_SOURCE_DIR}/bench)
  target_link_libraries(${NAME} PRIVATE ${A_LIBS} benchmark::benchmark Threads::Threads)
  add_dependencies(vemra_benches ${NAME})
endfunction()

# vemra_fuzz(NAME SOURCE file SEEDS file LIBS lib...)
# A libFuzzer target: the only kind of program that links the libFuzzer driver
# (the libraries under it are instrumented by the fuzz build's own flags).
# SEEDS is the file that writes the target's seed corpus and dictionary from the
# project's writers (VEMRA_FUZZ_SEEDS, fuzz/seeds/seed_registry.h); it is built
# into vemra-fuzz-seeds, which scripts/fuzz runs before the fuzzers. A target
# without SEEDS still builds, with a warning, and starts from an empty corpus.
function(vemra_fuzz NAME)
  cmake_parse_arguments(A "" "SOURCE;SEEDS" "LIBS" ${ARGN})
  if(NOT A_SEEDS)
    message(WARNING "vemra_fuzz(${NAME}): no SEEDS file; give it one that writes its seed corpus from the datagen writers")
  endif()
  add_executable(${NAME} ${A_SOURCE})
  target_include_directories(${NAME} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tools)
  target_compile_options(${NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${NAME} PRIVATE ${A_LIBS})

  if(NOT TARGET vemra-fuzz-seeds)
    add_executable(vemra-fuzz-seeds ${CMAKE_SOURCE_DIR}/fuzz/seeds/seeds_main.cpp)
    target_include_directories(vemra-fuzz-seeds PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tools
                               ${CMAKE_SOURCE_DIR}/fuzz)
    target_link_libraries(vemra-fuzz-seeds PRIVATE datagen)
    set_target_properties(vemra-fuzz-seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    # No fuzzer runs the seed writer: its own sources carry no coverage
    # counters (a quarter of their compile time), as the test sources.
    get_target_property(_seed_options vemra-fuzz-seeds COMPILE_OPTIONS)
    if(_seed_options)
      list(TRANSFORM _seed_options REPLACE "^-fsanitize=fuzzer-no-link," "-fsanitize=")
      set_target_properties(vemra-fuzz-seeds PROPERTIES COMPILE_OPTIONS "${_seed_options}")
    endif()
  endif()
  if(A_SEEDS)
    target_sources(vemra-fuzz-seeds PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${A_SEEDS})
    target_link_libraries(vemra-fuzz-seeds PRIVATE ${A_LIBS})
  endif()
endfunction()

function(_vemra_collect_targets DIR OUT)
  get_property(_targets DIRECTORY ${DIR} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY ${DIR} PROPERTY SUBDIRECTORIES)
  foreach(_s IN LISTS _subdirs)
    _vemra_collect_targets(${_s} _more)
    list(APPEND _targets ${_more})
  endforeach()
  set(${OUT} ${_targets} PARENT_SCOPE)
endfunction()

# The fuzz build fails when an object of any library of the project was compiled
# without coverage instrumentation or AddressSanitizer: such a library gives the
# fuzzer no feedback and hides its overreads (scripts/check-fuzz-libs).
function(vemra_check_fuzz_instrumentation)
  _vemra_collect_targets(${CMAKE_SOURCE_DIR} _all)
  set(_libs)
  set(_files)
  foreach(_t IN LISTS _all)
    get_target_property(_type ${_t} TYPE)
    if(_type MATCHES "^(STATIC|SHARED|MODULE)_LIBRARY$")
      list(APPEND _libs ${_t})
      list(APPEND _files $<TARGET_FILE:${_t}>)
    endif()
  endforeach()
  set(_stamp ${CMAKE_BINARY_DIR}/fuzz/instrumentation.checked)
  add_custom_command(OUTPUT ${_stamp}
                     COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-fuzz-libs ${_files}
                     COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
                     DEPENDS ${_libs} ${CMAKE_SOURCE_DIR}/scripts/check-fuzz-libs
                     COMMENT "Checking that every library is instrumented for fuzzing" VERBATIM)
  add_custom_target(vemra_fuzz_instrumentation ALL DEPENDS ${_stamp})
endfunction()

# With VEMRA_SHARED_ENGINE (development trees only) the test binaries link one
# shared object holding every library of src/ and tools/, instead of a static
# copy of the engine each: a sanitizer tree then takes a fraction of the disk.
# The programs and CI's builds stay static.
function(vemra_shared_engine)
  get_property(_libs GLOBAL PROPERTY VEMRA_ENGINE_LIBRARIES)
  file(WRITE ${CMAKE_BINARY_DIR}/vemra_engine.cpp "// The shared engine of a development tree.\n")
  add_library(vemra_engine SHARED ${CMAKE_BINARY_DIR}/vemra_engine.cpp)
  set(_files "")
  foreach(_l IN LISTS _libs)
    list(APPEND _files "$<TARGET_FILE:${_l}>")
  endforeach()
  add_dependencies(vemra_engine ${_libs})
  # Every object of every library, then the libraries again for what they
  # need from the system (their own objects are all in by then).
  target_link_libraries(vemra_engine PRIVATE -Wl,--whole-archive ${_files} -Wl,--no-whole-archive ${_libs})
endfunction()
