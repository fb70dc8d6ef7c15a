option(FXN_FUZZ "Build fuzz targets with libFuzzer (needs clang)" OFF)
# The sanitizer build runs every program many times slower: its tests get longer limits.
set(FXN_TEST_TIMEOUT_SCALE 1 CACHE STRING "Factor on every test's time limit")

# Multiplies the time limit of every test of the current folder by FXN_TEST_TIMEOUT_SCALE; called
# once per folder, at its end, so the tests a folder adds itself are stretched too.
function(fxn_scale_test_timeouts)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(t ${tests})
    get_test_property(${t} TIMEOUT limit)
    if(limit)
      math(EXPR limit "${limit} * ${FXN_TEST_TIMEOUT_SCALE}")
      set_tests_properties(${t} PROPERTIES TIMEOUT ${limit})
    endif()
  endforeach()
endfunction()
macro(fxn_defer_timeout_scale)
  get_property(deferred DIRECTORY PROPERTY FXN_TIMEOUTS_SCALED)
  if(NOT FXN_TEST_TIMEOUT_SCALE EQUAL 1 AND NOT deferred)
    set_property(DIRECTORY PROPERTY FXN_TIMEOUTS_SCALED ON)
    cmake_language(DEFER CALL fxn_scale_test_timeouts)
  endif()
endmacro()

# Helpers that give every folder the same shape: one static library per folder, one test
# executable per test folder.

# fxn_add_library(<name> [DIR <dir>] [RECURSE] [LIBS <libs>...] [FOR <fxn7|fxn7lsvr>...])
# Builds a static, position-independent library from the .cpp files of DIR (default: the current
# folder) and records it for the deliverables named after FOR, which link every recorded library.
function(fxn_add_library name)
  cmake_parse_arguments(A "RECURSE" "DIR" "LIBS;FOR" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(A_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.c ${A_DIR}/*.h)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.c ${A_DIR}/*.h)
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(FXN_FUZZ)
    # Fuzz builds instrument every library, so coverage guides the fuzzer through the code under test.
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link,address,undefined
                           -fno-sanitize-recover=undefined)
  endif()
  foreach(deliverable ${A_FOR})
    set_property(GLOBAL APPEND PROPERTY FXN_LIBS_${deliverable} ${name})
  endforeach()
  # The layer check reads the links of every project library.
  set_property(GLOBAL APPEND PROPERTY FXN_PROJECT_LIBS ${name})
endfunction()

# fxn_add_test(<name> [LIBS <libs>...] [LABELS <labels>...])
# One GoogleTest executable from the .cpp files of the current test folder, registered with CTest.
# Tests run with the offscreen Qt platform and a private home, config and runtime folder, so they
# never touch the user's settings or documents.
function(fxn_add_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "LIBS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  set(home ${CMAKE_BINARY_DIR}/tests/home/${name})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${A_TIMEOUT}
    LABELS "${A_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HOME=${home};XDG_CONFIG_HOME=${home}/.config;XDG_DOCUMENTS_DIR=${home}/Documents;XDG_RUNTIME_DIR=${home}/run;FXN_SOURCE_DIR=${CMAKE_SOURCE_DIR};FXN_BIN_DIR=${FXN_BIN_DIR}")
  fxn_defer_timeout_scale()
endfunction()

# fxn_add_xvfb_test(<test>): runs the test program <test> of fxn_add_test once more on a virtual
# X display with the xcb platform, in a home of its own, as <test>_xvfb (when xvfb-run is there),
# labelled "xvfb".
function(fxn_add_xvfb_test name)
  find_program(FXN_XVFB_RUN xvfb-run)
  if(NOT FXN_XVFB_RUN)
    return()
  endif()
  set(home ${CMAKE_BINARY_DIR}/tests/home/${name}_xvfb)
  add_test(NAME ${name}_xvfb COMMAND ${FXN_XVFB_RUN} -a $<TARGET_FILE:${name}>
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name}_xvfb PROPERTIES LABELS xvfb TIMEOUT 600
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;HOME=${home};XDG_CONFIG_HOME=${home}/.config;XDG_DOCUMENTS_DIR=${home}/Documents;XDG_RUNTIME_DIR=${home}/run;FXN_SOURCE_DIR=${CMAKE_SOURCE_DIR};FXN_BIN_DIR=${FXN_BIN_DIR}")
endfunction()

# fxn_add_fuzzer(<name> SOURCES <files>... LIBS <libs>... CORPUS <dir>)
# A fuzz target defines LLVMFuzzerTestOneInput. In the normal build it is linked with a replay
# driver and CTest feeds it every file of its seed corpus; configured with -DFXN_FUZZ=ON and clang
# (tools/fuzz.sh) it becomes a libFuzzer binary, and CTest runs it once over its seeds there.
function(fxn_add_fuzzer name)
  cmake_parse_arguments(A "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(FXN_FUZZ)
    add_executable(${name} ${A_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    # Each seed once under the sanitizers (libFuzzer's -runs=0 runs the corpus and stops).
    add_test(NAME ${name}_seeds COMMAND ${name} -runs=0 ${A_CORPUS})
    set(env "QT_QPA_PLATFORM=offscreen")
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp)
      list(APPEND env "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp:print_suppressions=0")
    endif()
    set_tests_properties(${name}_seeds PROPERTIES TIMEOUT 300 ENVIRONMENT "${env}")
  else()
    add_executable(${name} ${A_SOURCES} ${CMAKE_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
    add_test(NAME ${name}_replay COMMAND ${name} ${A_CORPUS})
    set_tests_properties(${name}_replay PROPERTIES TIMEOUT 300 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    fxn_defer_timeout_scale()
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()
