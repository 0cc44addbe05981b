
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/devicedata/tests/unit/foundation/clock_test.cpp" "tests/unit/foundation/CMakeFiles/foundation_text_test.dir/clock_test.cpp.o" "gcc" "tests/unit/foundation/CMakeFiles/foundation_text_test.dir/clock_test.cpp.o.d"
  "/work/wt/devicedata/tests/unit/foundation/commandline_test.cpp" "tests/unit/foundation/CMakeFiles/foundation_text_test.dir/commandline_test.cpp.o" "gcc" "tests/unit/foundation/CMakeFiles/foundation_text_test.dir/commandline_test.cpp.o.d"
  "/work/wt/devicedata/tests/unit/foundation/containers_test.cpp" "tests/unit/foundation/CMakeFiles/foundation_text_test.dir/containers_test.cpp.o" "gcc" "tests/unit/foundation/CMakeFiles/foundation_text_test.dir/containers_test.cpp.o.d"
  "/work/wt/devicedata/tests/unit/foundation/files_test.cpp" "tests/unit/foundation/CMakeFiles/foundation_text_test.dir/files_test.cpp.o" "gcc" "tests/unit/foundation/CMakeFiles/foundation_text_test.dir/files_test.cpp.o.d"
  "/work/wt/devicedata/tests/unit/foundation/log_test.cpp" "tests/unit/foundation/CMakeFiles/foundation_text_test.dir/log_test.cpp.o" "gcc" "tests/unit/foundation/CMakeFiles/foundation_text_test.dir/log_test.cpp.o.d"
  "/work/wt/devicedata/tests/unit/foundation/startup_test.cpp" "tests/unit/foundation/CMakeFiles/foundation_text_test.dir/startup_test.cpp.o" "gcc" "tests/unit/foundation/CMakeFiles/foundation_text_test.dir/startup_test.cpp.o.d"
  "/work/wt/devicedata/tests/unit/foundation/text_test.cpp" "tests/unit/foundation/CMakeFiles/foundation_text_test.dir/text_test.cpp.o" "gcc" "tests/unit/foundation/CMakeFiles/foundation_text_test.dir/text_test.cpp.o.d"
  "/work/wt/devicedata/tests/unit/foundation/xml_test.cpp" "tests/unit/foundation/CMakeFiles/foundation_text_test.dir/xml_test.cpp.o" "gcc" "tests/unit/foundation/CMakeFiles/foundation_text_test.dir/xml_test.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/devicedata/build-tsan/src/foundation/CMakeFiles/velt_foundation.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/platform/CMakeFiles/velt_platform.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
