# Shared build settings and helpers for the velt_* libraries, tools and tests.

add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wformat=2 -Wno-format-nonliteral)

if(VELT_ASAN AND VELT_TSAN)
  message(FATAL_ERROR "VELT_ASAN and VELT_TSAN exclude each other")
endif()
# Sanitizer builds compile at -O1 with line tables only: their reports still name function, file
# and line, and a file takes about 0.57 of the CPU time of -O2 -g (measured on 14 files of the
# ASan build: -O1 -g 0.70, -O2 -g1 0.81), less to link as well.
if(VELT_ASAN OR VELT_TSAN)
  foreach(lang C CXX)
    set(CMAKE_${lang}_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
  endforeach()
endif()
if(VELT_ASAN)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VELT_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
# Checked builds: which thread may use what is checked where it is cheap (workerthread.h).
if(VELT_ASAN OR VELT_TSAN OR CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_definitions(VELT_CHECKED=1)
endif()

# velt_library(<folder> [DEPENDS targets...] [EXCLUDE files...])
# One static library velt_<folder> from every *.cpp of the current folder.
# Files named *_win32.cpp are left out on Linux and *_posix.cpp on Windows.
function(velt_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(WIN32)
    list(FILTER srcs EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER srcs EXCLUDE REGEX "_win32\\.cpp$")
  endif()
  foreach(ex ${ARG_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  if(srcs)
    add_library(velt_${name} STATIC ${srcs})
    target_include_directories(velt_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(velt_${name} PUBLIC ${ARG_DEPENDS} Threads::Threads)
  else()
    add_library(velt_${name} INTERFACE)
    target_include_directories(velt_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(velt_${name} INTERFACE ${ARG_DEPENDS} Threads::Threads)
  endif()
endfunction()

# velt_test_program(<target>): how a test program's own files compile. They are most of what the
# build compiles (GoogleTest's macros make much code), while the code under test is in the
# libraries, which keep the build's flags: so test files compile with line tables at -O1 (a file
# takes 0.56 of the CPU time of -O2 -g), in the sanitizer builds at -O0 (0.5 of -O1 there, where
# the instrumentation is what -O1 spends on; the checks stay), and include one precompiled
# GoogleTest header, made once per build (it saves another seventh of a file; making it costs
# about one file). ccache
# does not cache files that use a precompiled header (not without sloppiness settings), so with
# ccache as the compiler launcher each file reads the headers itself; VELT_PCH=OFF does so too.
option(VELT_PCH "Precompile GoogleTest's header for the test programs" ON)
if(VELT_ASAN OR VELT_TSAN)
  set(velt_test_flags "$<$<CONFIG:RelWithDebInfo>:-O0;-g1>")
else()
  set(velt_test_flags "$<$<CONFIG:RelWithDebInfo>:-O1;-g1>")
endif()
function(velt_test_program name)
  target_compile_options(${name} PRIVATE ${velt_test_flags})
  # GCC 12 at -O1 takes std::string(n, c) + "..." for a copy out of bounds; the ASan pass
  # checks the test files' bounds where it counts, at run time.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-array-bounds)
  endif()
  if(NOT VELT_PCH OR CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    return()
  endif()
  if(NOT TARGET velt_gtest_pch)
    add_library(velt_gtest_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/gtestpch.cpp)
    target_link_libraries(velt_gtest_pch PRIVATE GTest::gtest)
    target_compile_options(velt_gtest_pch PRIVATE ${velt_test_flags})
    target_precompile_headers(velt_gtest_pch PRIVATE
      <gtest/gtest.h> <chrono> <filesystem> <fstream> <string> <thread> <vector>)
  endif()
  target_precompile_headers(${name} REUSE_FROM velt_gtest_pch)
endfunction()

# velt_tsan_tests builds what the "tsan" tests need, so that the ThreadSanitizer pass of
# scripts/test builds only that. Tests added with add_test add their programs themselves.
add_custom_target(velt_tsan_tests)

# velt_gtest(<name> SOURCES files... LIBS targets... [LABELS labels...] [TIMEOUT s])
# A GoogleTest executable whose cases are registered one by one with CTest.
# Labels: "unit", "integration", "interop", "e2e"; "tsan" also runs it in the TSan build;
# "nosan" keeps it out of the sanitizer builds.
function(velt_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(WIN32)
    velt_windows_leftout(${name} ARG_SOURCES "${ARG_LIBS}")
    if(NOT ARG_SOURCES)
      # A target all the same (unbuilt), so that the folder's further lines about it hold.
      add_executable(${name} EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/cmake/leftout.cpp)
      return()
    endif()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if("tsan" IN_LIST ARG_LABELS)
    add_dependencies(velt_tsan_tests ${name})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  velt_test_program(${name})
  include(GoogleTest)
  # A cross build lists the cases when ctest runs (under the emulator), not while building.
  set(discovery POST_BUILD)
  if(CMAKE_CROSSCOMPILING)
    set(discovery PRE_TEST)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE ${discovery} TEST_LIST ${name}_TESTS)
  # List-valued properties (several labels, several environment variables) do not survive
  # gtest_discover_tests' PROPERTIES, so a second include file sets them on the discovered cases.
  set(props ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${props}
    "if(DEFINED ${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES\n"
    "    LABELS \"${ARG_LABELS}\" TIMEOUT ${ARG_TIMEOUT}\n"
    "    ENVIRONMENT \"VELT_SOURCE_DIR=${CMAKE_SOURCE_DIR};VELT_BINARY_DIR=${CMAKE_BINARY_DIR}\")\n"
    "endif()\n")
  if(WIN32)
    foreach(entry ${velt_windows_posixonly_cases})
      string(REGEX REPLACE "=.*" "" case "${entry}")
      file(APPEND ${props}
        "list(FIND ${name}_TESTS \"${case}\" at)\n"
        "if(at GREATER -1)\n"
        "  set_tests_properties(\"${case}\" PROPERTIES LABELS \"${ARG_LABELS};posixonly\")\n"
        "endif()\n")
    endforeach()
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props})
endfunction()

# A fuzz suite of tests/fuzz/<suite>: with VELT_FUZZ on (the clang build folders that
# tests/fuzz/runfuzz.sh makes) the targets <suite>_fuzz_<target> from fuzz_<target>.cpp, all
# part of velt_fuzz_<suite>; otherwise the bounded runs as tests labelled "fuzz", skipped
# without libFuzzer, behind the one build test fuzz_build.
#   velt_fuzz_suite(suite TARGETS a b LIBS velt_x SECONDS 25)
option(VELT_FUZZ "Build the fuzz targets of every suite (clang only)" OFF)
function(velt_fuzz_suite suite)
  cmake_parse_arguments(ARG "" "SECONDS" "TARGETS;LIBS" ${ARGN})
  if(VELT_FUZZ)
    add_custom_target(velt_fuzz_${suite})
    foreach(target ${ARG_TARGETS})
      add_executable(${suite}_fuzz_${target} fuzz_${target}.cpp)
      target_link_libraries(${suite}_fuzz_${target} PRIVATE ${ARG_LIBS})
      target_link_options(${suite}_fuzz_${target} PRIVATE -fsanitize=fuzzer)
      add_dependencies(velt_fuzz_${suite} ${suite}_fuzz_${target})
    endforeach()
    return()
  endif()
  set(runfuzz ${CMAKE_SOURCE_DIR}/tests/fuzz/runfuzz.sh)
  # One build test makes the clang folders of every suite.
  get_property(have_build GLOBAL PROPERTY velt_fuzz_build_added)
  if(NOT have_build)
    set_property(GLOBAL PROPERTY velt_fuzz_build_added TRUE)
    add_test(NAME fuzz_build COMMAND ${runfuzz} build ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
    set_tests_properties(fuzz_build PROPERTIES LABELS fuzz FIXTURES_SETUP velt_fuzz
      SKIP_RETURN_CODE 77 TIMEOUT 1500)
  endif()
  foreach(target ${ARG_TARGETS})
    add_test(NAME ${suite}_fuzz_${target}
      COMMAND ${runfuzz} run ${CMAKE_BINARY_DIR} ${suite} ${target} ${ARG_SECONDS})
    set_tests_properties(${suite}_fuzz_${target} PROPERTIES LABELS fuzz FIXTURES_REQUIRED velt_fuzz
      SKIP_RETURN_CODE 77 TIMEOUT 300)
  endforeach()
endfunction()
