
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/devicedata/src/ftp/ftpclient.cpp" "src/ftp/CMakeFiles/velt_ftp.dir/ftpclient.cpp.o" "gcc" "src/ftp/CMakeFiles/velt_ftp.dir/ftpclient.cpp.o.d"
  "/work/wt/devicedata/src/ftp/ftpenv.cpp" "src/ftp/CMakeFiles/velt_ftp.dir/ftpenv.cpp.o" "gcc" "src/ftp/CMakeFiles/velt_ftp.dir/ftpenv.cpp.o.d"
  "/work/wt/devicedata/src/ftp/ftplisting.cpp" "src/ftp/CMakeFiles/velt_ftp.dir/ftplisting.cpp.o" "gcc" "src/ftp/CMakeFiles/velt_ftp.dir/ftplisting.cpp.o.d"
  "/work/wt/devicedata/src/ftp/ftpreply.cpp" "src/ftp/CMakeFiles/velt_ftp.dir/ftpreply.cpp.o" "gcc" "src/ftp/CMakeFiles/velt_ftp.dir/ftpreply.cpp.o.d"
  "/work/wt/devicedata/src/ftp/ftpsync.cpp" "src/ftp/CMakeFiles/velt_ftp.dir/ftpsync.cpp.o" "gcc" "src/ftp/CMakeFiles/velt_ftp.dir/ftpsync.cpp.o.d"
  "/work/wt/devicedata/src/ftp/ftpthread.cpp" "src/ftp/CMakeFiles/velt_ftp.dir/ftpthread.cpp.o" "gcc" "src/ftp/CMakeFiles/velt_ftp.dir/ftpthread.cpp.o.d"
  "/work/wt/devicedata/src/ftp/localcopy.cpp" "src/ftp/CMakeFiles/velt_ftp.dir/localcopy.cpp.o" "gcc" "src/ftp/CMakeFiles/velt_ftp.dir/localcopy.cpp.o.d"
  "/work/wt/devicedata/src/ftp/logfile.cpp" "src/ftp/CMakeFiles/velt_ftp.dir/logfile.cpp.o" "gcc" "src/ftp/CMakeFiles/velt_ftp.dir/logfile.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/devicedata/build-tsan/src/device/CMakeFiles/velt_device.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/devicedata/CMakeFiles/velt_devicedata.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/codecs/CMakeFiles/velt_codecs.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/codecs/CMakeFiles/velt_zcodec_core.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/foundation/CMakeFiles/velt_foundation.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/platform/CMakeFiles/velt_platform.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
