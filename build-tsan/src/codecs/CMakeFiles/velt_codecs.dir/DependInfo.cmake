
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/devicedata/src/codecs/base64.cpp" "src/codecs/CMakeFiles/velt_codecs.dir/base64.cpp.o" "gcc" "src/codecs/CMakeFiles/velt_codecs.dir/base64.cpp.o.d"
  "/work/wt/devicedata/src/codecs/dataurl.cpp" "src/codecs/CMakeFiles/velt_codecs.dir/dataurl.cpp.o" "gcc" "src/codecs/CMakeFiles/velt_codecs.dir/dataurl.cpp.o.d"
  "/work/wt/devicedata/src/codecs/embeddedfiles.cpp" "src/codecs/CMakeFiles/velt_codecs.dir/embeddedfiles.cpp.o" "gcc" "src/codecs/CMakeFiles/velt_codecs.dir/embeddedfiles.cpp.o.d"
  "/work/wt/devicedata/build-tsan/src/codecs/embeddedtable_data.cpp" "src/codecs/CMakeFiles/velt_codecs.dir/embeddedtable_data.cpp.o" "gcc" "src/codecs/CMakeFiles/velt_codecs.dir/embeddedtable_data.cpp.o.d"
  "/work/wt/devicedata/src/codecs/image.cpp" "src/codecs/CMakeFiles/velt_codecs.dir/image.cpp.o" "gcc" "src/codecs/CMakeFiles/velt_codecs.dir/image.cpp.o.d"
  "/work/wt/devicedata/src/codecs/pngmem.cpp" "src/codecs/CMakeFiles/velt_codecs.dir/pngmem.cpp.o" "gcc" "src/codecs/CMakeFiles/velt_codecs.dir/pngmem.cpp.o.d"
  "/work/wt/devicedata/src/codecs/zfile.cpp" "src/codecs/CMakeFiles/velt_codecs.dir/zfile.cpp.o" "gcc" "src/codecs/CMakeFiles/velt_codecs.dir/zfile.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/devicedata/build-tsan/src/codecs/CMakeFiles/velt_zcodec_core.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/foundation/CMakeFiles/velt_foundation.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/platform/CMakeFiles/velt_platform.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
