
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/devicedata/src/device/blockframe.cpp" "src/device/CMakeFiles/velt_device.dir/blockframe.cpp.o" "gcc" "src/device/CMakeFiles/velt_device.dir/blockframe.cpp.o.d"
  "/work/wt/devicedata/src/device/blocktransfer.cpp" "src/device/CMakeFiles/velt_device.dir/blocktransfer.cpp.o" "gcc" "src/device/CMakeFiles/velt_device.dir/blocktransfer.cpp.o.d"
  "/work/wt/devicedata/src/device/collectbuf.cpp" "src/device/CMakeFiles/velt_device.dir/collectbuf.cpp.o" "gcc" "src/device/CMakeFiles/velt_device.dir/collectbuf.cpp.o.d"
  "/work/wt/devicedata/src/device/communicatorthread.cpp" "src/device/CMakeFiles/velt_device.dir/communicatorthread.cpp.o" "gcc" "src/device/CMakeFiles/velt_device.dir/communicatorthread.cpp.o.d"
  "/work/wt/devicedata/src/device/console.cpp" "src/device/CMakeFiles/velt_device.dir/console.cpp.o" "gcc" "src/device/CMakeFiles/velt_device.dir/console.cpp.o.d"
  "/work/wt/devicedata/src/device/deviceops.cpp" "src/device/CMakeFiles/velt_device.dir/deviceops.cpp.o" "gcc" "src/device/CMakeFiles/velt_device.dir/deviceops.cpp.o.d"
  "/work/wt/devicedata/src/device/devtext.cpp" "src/device/CMakeFiles/velt_device.dir/devtext.cpp.o" "gcc" "src/device/CMakeFiles/velt_device.dir/devtext.cpp.o.d"
  "/work/wt/devicedata/src/device/linequeue.cpp" "src/device/CMakeFiles/velt_device.dir/linequeue.cpp.o" "gcc" "src/device/CMakeFiles/velt_device.dir/linequeue.cpp.o.d"
  "/work/wt/devicedata/src/device/outlets.cpp" "src/device/CMakeFiles/velt_device.dir/outlets.cpp.o" "gcc" "src/device/CMakeFiles/velt_device.dir/outlets.cpp.o.d"
  "/work/wt/devicedata/src/device/panel.cpp" "src/device/CMakeFiles/velt_device.dir/panel.cpp.o" "gcc" "src/device/CMakeFiles/velt_device.dir/panel.cpp.o.d"
  "/work/wt/devicedata/src/device/serialport.cpp" "src/device/CMakeFiles/velt_device.dir/serialport.cpp.o" "gcc" "src/device/CMakeFiles/velt_device.dir/serialport.cpp.o.d"
  "/work/wt/devicedata/src/device/tcpclient.cpp" "src/device/CMakeFiles/velt_device.dir/tcpclient.cpp.o" "gcc" "src/device/CMakeFiles/velt_device.dir/tcpclient.cpp.o.d"
  "/work/wt/devicedata/src/device/trafficlog.cpp" "src/device/CMakeFiles/velt_device.dir/trafficlog.cpp.o" "gcc" "src/device/CMakeFiles/velt_device.dir/trafficlog.cpp.o.d"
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
