
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/devicedata/tests/unit/foundation/memfile_test.cpp" "tests/unit/foundation/CMakeFiles/foundation_threads_test.dir/memfile_test.cpp.o" "gcc" "tests/unit/foundation/CMakeFiles/foundation_threads_test.dir/memfile_test.cpp.o.d"
  "/work/wt/devicedata/tests/unit/foundation/threads_test.cpp" "tests/unit/foundation/CMakeFiles/foundation_threads_test.dir/threads_test.cpp.o" "gcc" "tests/unit/foundation/CMakeFiles/foundation_threads_test.dir/threads_test.cpp.o.d"
  "/work/wt/devicedata/tests/unit/foundation/workers_test.cpp" "tests/unit/foundation/CMakeFiles/foundation_threads_test.dir/workers_test.cpp.o" "gcc" "tests/unit/foundation/CMakeFiles/foundation_threads_test.dir/workers_test.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/devicedata/build-tsan/src/foundation/CMakeFiles/velt_foundation.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/platform/CMakeFiles/velt_platform.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
