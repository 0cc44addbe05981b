
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/devicedata/tests/unit/codecs/base64_test.cpp" "tests/unit/codecs/CMakeFiles/codecs_unit_test.dir/base64_test.cpp.o" "gcc" "tests/unit/codecs/CMakeFiles/codecs_unit_test.dir/base64_test.cpp.o.d"
  "/work/wt/devicedata/tests/unit/codecs/embeddedfiles_test.cpp" "tests/unit/codecs/CMakeFiles/codecs_unit_test.dir/embeddedfiles_test.cpp.o" "gcc" "tests/unit/codecs/CMakeFiles/codecs_unit_test.dir/embeddedfiles_test.cpp.o.d"
  "/work/wt/devicedata/tests/unit/codecs/image_test.cpp" "tests/unit/codecs/CMakeFiles/codecs_unit_test.dir/image_test.cpp.o" "gcc" "tests/unit/codecs/CMakeFiles/codecs_unit_test.dir/image_test.cpp.o.d"
  "/work/wt/devicedata/tests/unit/codecs/pngmem_test.cpp" "tests/unit/codecs/CMakeFiles/codecs_unit_test.dir/pngmem_test.cpp.o" "gcc" "tests/unit/codecs/CMakeFiles/codecs_unit_test.dir/pngmem_test.cpp.o.d"
  "/work/wt/devicedata/tests/unit/codecs/zcodec_test.cpp" "tests/unit/codecs/CMakeFiles/codecs_unit_test.dir/zcodec_test.cpp.o" "gcc" "tests/unit/codecs/CMakeFiles/codecs_unit_test.dir/zcodec_test.cpp.o.d"
  "/work/wt/devicedata/tests/unit/codecs/zfile_test.cpp" "tests/unit/codecs/CMakeFiles/codecs_unit_test.dir/zfile_test.cpp.o" "gcc" "tests/unit/codecs/CMakeFiles/codecs_unit_test.dir/zfile_test.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/devicedata/build-tsan/src/codecs/CMakeFiles/velt_codecs.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/codecs/CMakeFiles/velt_zcodec_core.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/foundation/CMakeFiles/velt_foundation.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/platform/CMakeFiles/velt_platform.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
