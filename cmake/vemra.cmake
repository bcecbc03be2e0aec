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
function(vemra_bench NAME)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${NAME} ${_src})
  target_include_directories(${NAME} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tools)
  target_link_libraries(${NAME} PRIVATE ${A_LIBS} benchmark::benchmark Threads::Threads)
  add_dependencies(vemra_benches ${NAME})
endfunction()

# vemra_fuzz(NAME SOURCE file LIBS lib...)  libFuzzer target, clang only.
function(vemra_fuzz NAME)
  cmake_parse_arguments(A "" "SOURCE" "LIBS" ${ARGN})
  add_executable(${NAME} ${A_SOURCE})
  target_include_directories(${NAME} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tools)
  target_compile_options(${NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${NAME} PRIVATE ${A_LIBS})
endfunction()
