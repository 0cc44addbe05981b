
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/devicedata/tools/samplersim/base64.cpp" "tools/samplersim/CMakeFiles/samplersim.dir/base64.cpp.o" "gcc" "tools/samplersim/CMakeFiles/samplersim.dir/base64.cpp.o.d"
  "/work/wt/devicedata/tools/samplersim/console.cpp" "tools/samplersim/CMakeFiles/samplersim.dir/console.cpp.o" "gcc" "tools/samplersim/CMakeFiles/samplersim.dir/console.cpp.o.d"
  "/work/wt/devicedata/tools/samplersim/device.cpp" "tools/samplersim/CMakeFiles/samplersim.dir/device.cpp.o" "gcc" "tools/samplersim/CMakeFiles/samplersim.dir/device.cpp.o.d"
  "/work/wt/devicedata/tools/samplersim/display.cpp" "tools/samplersim/CMakeFiles/samplersim.dir/display.cpp.o" "gcc" "tools/samplersim/CMakeFiles/samplersim.dir/display.cpp.o.d"
  "/work/wt/devicedata/tools/samplersim/ftpservice.cpp" "tools/samplersim/CMakeFiles/samplersim.dir/ftpservice.cpp.o" "gcc" "tools/samplersim/CMakeFiles/samplersim.dir/ftpservice.cpp.o.d"
  "/work/wt/devicedata/tools/samplersim/history.cpp" "tools/samplersim/CMakeFiles/samplersim.dir/history.cpp.o" "gcc" "tools/samplersim/CMakeFiles/samplersim.dir/history.cpp.o.d"
  "/work/wt/devicedata/tools/samplersim/main.cpp" "tools/samplersim/CMakeFiles/samplersim.dir/main.cpp.o" "gcc" "tools/samplersim/CMakeFiles/samplersim.dir/main.cpp.o.d"
  "/work/wt/devicedata/tools/samplersim/options.cpp" "tools/samplersim/CMakeFiles/samplersim.dir/options.cpp.o" "gcc" "tools/samplersim/CMakeFiles/samplersim.dir/options.cpp.o.d"
  "/work/wt/devicedata/tools/samplersim/records.cpp" "tools/samplersim/CMakeFiles/samplersim.dir/records.cpp.o" "gcc" "tools/samplersim/CMakeFiles/samplersim.dir/records.cpp.o.d"
  "/work/wt/devicedata/tools/samplersim/sim.cpp" "tools/samplersim/CMakeFiles/samplersim.dir/sim.cpp.o" "gcc" "tools/samplersim/CMakeFiles/samplersim.dir/sim.cpp.o.d"
  "/work/wt/devicedata/tools/samplersim/wirelog.cpp" "tools/samplersim/CMakeFiles/samplersim.dir/wirelog.cpp.o" "gcc" "tools/samplersim/CMakeFiles/samplersim.dir/wirelog.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
