
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/devicedata/tests/unit/webui/httpreply_test.cpp" "tests/unit/webui/CMakeFiles/webui_unit_tests.dir/httpreply_test.cpp.o" "gcc" "tests/unit/webui/CMakeFiles/webui_unit_tests.dir/httpreply_test.cpp.o.d"
  "/work/wt/devicedata/tests/unit/webui/httprequest_test.cpp" "tests/unit/webui/CMakeFiles/webui_unit_tests.dir/httprequest_test.cpp.o" "gcc" "tests/unit/webui/CMakeFiles/webui_unit_tests.dir/httprequest_test.cpp.o.d"
  "/work/wt/devicedata/tests/unit/webui/webtemplate_test.cpp" "tests/unit/webui/CMakeFiles/webui_unit_tests.dir/webtemplate_test.cpp.o" "gcc" "tests/unit/webui/CMakeFiles/webui_unit_tests.dir/webtemplate_test.cpp.o.d"
  "/work/wt/devicedata/tests/unit/webui/webtranslate_test.cpp" "tests/unit/webui/CMakeFiles/webui_unit_tests.dir/webtranslate_test.cpp.o" "gcc" "tests/unit/webui/CMakeFiles/webui_unit_tests.dir/webtranslate_test.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/devicedata/build-tsan/src/webui/CMakeFiles/velt_webui.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/codecs/CMakeFiles/velt_codecs.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/codecs/CMakeFiles/velt_zcodec_core.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/foundation/CMakeFiles/velt_foundation.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/platform/CMakeFiles/velt_platform.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
