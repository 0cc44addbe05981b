
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/devicedata/tests/unit/devicedata/datamanager_test.cpp" "tests/unit/devicedata/CMakeFiles/devicedata_unit_tests.dir/datamanager_test.cpp.o" "gcc" "tests/unit/devicedata/CMakeFiles/devicedata_unit_tests.dir/datamanager_test.cpp.o.d"
  "/work/wt/devicedata/tests/unit/devicedata/deviceconfig_test.cpp" "tests/unit/devicedata/CMakeFiles/devicedata_unit_tests.dir/deviceconfig_test.cpp.o" "gcc" "tests/unit/devicedata/CMakeFiles/devicedata_unit_tests.dir/deviceconfig_test.cpp.o.d"
  "/work/wt/devicedata/tests/unit/devicedata/devicefiles_test.cpp" "tests/unit/devicedata/CMakeFiles/devicedata_unit_tests.dir/devicefiles_test.cpp.o" "gcc" "tests/unit/devicedata/CMakeFiles/devicedata_unit_tests.dir/devicefiles_test.cpp.o.d"
  "/work/wt/devicedata/tests/unit/devicedata/devicefolder_test.cpp" "tests/unit/devicedata/CMakeFiles/devicedata_unit_tests.dir/devicefolder_test.cpp.o" "gcc" "tests/unit/devicedata/CMakeFiles/devicedata_unit_tests.dir/devicefolder_test.cpp.o.d"
  "/work/wt/devicedata/tests/unit/devicedata/devicerecord_test.cpp" "tests/unit/devicedata/CMakeFiles/devicedata_unit_tests.dir/devicerecord_test.cpp.o" "gcc" "tests/unit/devicedata/CMakeFiles/devicedata_unit_tests.dir/devicerecord_test.cpp.o.d"
  "/work/wt/devicedata/tests/unit/devicedata/eventdate_test.cpp" "tests/unit/devicedata/CMakeFiles/devicedata_unit_tests.dir/eventdate_test.cpp.o" "gcc" "tests/unit/devicedata/CMakeFiles/devicedata_unit_tests.dir/eventdate_test.cpp.o.d"
  "/work/wt/devicedata/tests/unit/devicedata/eventtext_test.cpp" "tests/unit/devicedata/CMakeFiles/devicedata_unit_tests.dir/eventtext_test.cpp.o" "gcc" "tests/unit/devicedata/CMakeFiles/devicedata_unit_tests.dir/eventtext_test.cpp.o.d"
  "/work/wt/devicedata/tests/unit/devicedata/logrecord_test.cpp" "tests/unit/devicedata/CMakeFiles/devicedata_unit_tests.dir/logrecord_test.cpp.o" "gcc" "tests/unit/devicedata/CMakeFiles/devicedata_unit_tests.dir/logrecord_test.cpp.o.d"
  "/work/wt/devicedata/tests/unit/devicedata/programdata_test.cpp" "tests/unit/devicedata/CMakeFiles/devicedata_unit_tests.dir/programdata_test.cpp.o" "gcc" "tests/unit/devicedata/CMakeFiles/devicedata_unit_tests.dir/programdata_test.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/devicedata/build-tsan/src/devicedata/CMakeFiles/velt_devicedata.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/codecs/CMakeFiles/velt_codecs.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/codecs/CMakeFiles/velt_zcodec_core.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/foundation/CMakeFiles/velt_foundation.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/platform/CMakeFiles/velt_platform.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
