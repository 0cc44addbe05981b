
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/devicedata/tests/integration/devicedata/deviceread_test.cpp" "tests/integration/devicedata/CMakeFiles/devicedata_integration_tests.dir/deviceread_test.cpp.o" "gcc" "tests/integration/devicedata/CMakeFiles/devicedata_integration_tests.dir/deviceread_test.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/devicedata/build-tsan/src/app/CMakeFiles/velt_app.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/ftp/CMakeFiles/velt_ftp.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/documents/CMakeFiles/velt_documents.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/webui/CMakeFiles/velt_webui.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/devicedata/CMakeFiles/velt_devicedata.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/device/CMakeFiles/velt_device.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/codecs/CMakeFiles/velt_codecs.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/codecs/CMakeFiles/velt_zcodec_core.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/foundation/CMakeFiles/velt_foundation.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/platform/CMakeFiles/velt_platform.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
