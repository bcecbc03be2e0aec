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

# vemra_library(NAME [DEPS lib...] [SYSTEM lib...])
# A static library of every .cpp/.c file in the calling folder (not its subfolders,
# which declare their own). Headers are included as "folder/sub/file.h" from src/.
function(vemra_library NAME)
  cmake_parse_arguments(A "" "" "DEPS;SYSTEM" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(_src)
    add_library(${NAME} STATIC ${_src})
    target_include_directories(${NAME} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tools)
    target_link_libraries(${NAME} PUBLIC ${A_DEPS} ${A_SYSTEM} Threads::Threads)
  else()
    add_library(${NAME} INTERFACE)
    target_include_directories(${NAME} INTERFACE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tools)
    target_link_libraries(${NAME} INTERFACE ${A_DEPS} ${A_SYSTEM} Threads::Threads)
  endif()
endfunction()

# Every test binary labelled e2e or gl, so that a build can make just those.
if(NOT TARGET vemra_e2e_tests)
  add_custom_target(vemra_e2e_tests)
endif()
# Every benchmark program, so that CI can check they still build.
if(NOT TARGET vemra_benches)
  add_custom_target(vemra_benches)
endif()

# vemra_test(NAME LIBS lib... [LABELS label...])
# One GoogleTest binary of every .cpp in the calling folder, registered with ctest.
# Labels say which CI stage runs a binary's tests (scripts/test):
#   e2e  starts the real programs (vemra, vemra-datagen) on generated data;
#   gl   needs a real OpenGL context (llvmpipe pixel read-back).
# The sanitizer build runs every test but the gl ones; the plain build makes and
# runs only the e2e and gl binaries.
function(vemra_test NAME)
  cmake_parse_arguments(A "" "" "LIBS;LABELS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${NAME} ${_src})
  target_include_directories(${NAME} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tools ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${NAME} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set(_props TIMEOUT 300)
  if(A_LABELS)
    list(APPEND _props LABELS "${A_LABELS}")
    add_dependencies(vemra_e2e_tests ${NAME})
  endif()
  gtest_discover_tests(${NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${_props}
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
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
