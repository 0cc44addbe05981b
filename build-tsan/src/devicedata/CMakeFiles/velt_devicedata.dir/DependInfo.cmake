
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/devicedata/src/devicedata/connections.cpp" "src/devicedata/CMakeFiles/velt_devicedata.dir/connections.cpp.o" "gcc" "src/devicedata/CMakeFiles/velt_devicedata.dir/connections.cpp.o.d"
  "/work/wt/devicedata/src/devicedata/datamanager.cpp" "src/devicedata/CMakeFiles/velt_devicedata.dir/datamanager.cpp.o" "gcc" "src/devicedata/CMakeFiles/velt_devicedata.dir/datamanager.cpp.o.d"
  "/work/wt/devicedata/src/devicedata/deviceconfig.cpp" "src/devicedata/CMakeFiles/velt_devicedata.dir/deviceconfig.cpp.o" "gcc" "src/devicedata/CMakeFiles/velt_devicedata.dir/deviceconfig.cpp.o.d"
  "/work/wt/devicedata/src/devicedata/devicefiles.cpp" "src/devicedata/CMakeFiles/velt_devicedata.dir/devicefiles.cpp.o" "gcc" "src/devicedata/CMakeFiles/velt_devicedata.dir/devicefiles.cpp.o.d"
  "/work/wt/devicedata/src/devicedata/devicefolder.cpp" "src/devicedata/CMakeFiles/velt_devicedata.dir/devicefolder.cpp.o" "gcc" "src/devicedata/CMakeFiles/velt_devicedata.dir/devicefolder.cpp.o.d"
  "/work/wt/devicedata/src/devicedata/devicerecord.cpp" "src/devicedata/CMakeFiles/velt_devicedata.dir/devicerecord.cpp.o" "gcc" "src/devicedata/CMakeFiles/velt_devicedata.dir/devicerecord.cpp.o.d"
  "/work/wt/devicedata/src/devicedata/eventdate.cpp" "src/devicedata/CMakeFiles/velt_devicedata.dir/eventdate.cpp.o" "gcc" "src/devicedata/CMakeFiles/velt_devicedata.dir/eventdate.cpp.o.d"
  "/work/wt/devicedata/src/devicedata/eventtext.cpp" "src/devicedata/CMakeFiles/velt_devicedata.dir/eventtext.cpp.o" "gcc" "src/devicedata/CMakeFiles/velt_devicedata.dir/eventtext.cpp.o.d"
  "/work/wt/devicedata/src/devicedata/logrecord.cpp" "src/devicedata/CMakeFiles/velt_devicedata.dir/logrecord.cpp.o" "gcc" "src/devicedata/CMakeFiles/velt_devicedata.dir/logrecord.cpp.o.d"
  "/work/wt/devicedata/src/devicedata/passwordbox.cpp" "src/devicedata/CMakeFiles/velt_devicedata.dir/passwordbox.cpp.o" "gcc" "src/devicedata/CMakeFiles/velt_devicedata.dir/passwordbox.cpp.o.d"
  "/work/wt/devicedata/src/devicedata/programdata.cpp" "src/devicedata/CMakeFiles/velt_devicedata.dir/programdata.cpp.o" "gcc" "src/devicedata/CMakeFiles/velt_devicedata.dir/programdata.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/devicedata/build-tsan/src/codecs/CMakeFiles/velt_codecs.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/foundation/CMakeFiles/velt_foundation.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/codecs/CMakeFiles/velt_zcodec_core.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/platform/CMakeFiles/velt_platform.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
