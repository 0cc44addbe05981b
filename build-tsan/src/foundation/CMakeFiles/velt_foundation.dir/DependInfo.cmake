
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/devicedata/src/foundation/clock.cpp" "src/foundation/CMakeFiles/velt_foundation.dir/clock.cpp.o" "gcc" "src/foundation/CMakeFiles/velt_foundation.dir/clock.cpp.o.d"
  "/work/wt/devicedata/src/foundation/commandline.cpp" "src/foundation/CMakeFiles/velt_foundation.dir/commandline.cpp.o" "gcc" "src/foundation/CMakeFiles/velt_foundation.dir/commandline.cpp.o.d"
  "/work/wt/devicedata/src/foundation/commandqueue.cpp" "src/foundation/CMakeFiles/velt_foundation.dir/commandqueue.cpp.o" "gcc" "src/foundation/CMakeFiles/velt_foundation.dir/commandqueue.cpp.o.d"
  "/work/wt/devicedata/src/foundation/deloldfiles.cpp" "src/foundation/CMakeFiles/velt_foundation.dir/deloldfiles.cpp.o" "gcc" "src/foundation/CMakeFiles/velt_foundation.dir/deloldfiles.cpp.o.d"
  "/work/wt/devicedata/src/foundation/files.cpp" "src/foundation/CMakeFiles/velt_foundation.dir/files.cpp.o" "gcc" "src/foundation/CMakeFiles/velt_foundation.dir/files.cpp.o.d"
  "/work/wt/devicedata/src/foundation/globals.cpp" "src/foundation/CMakeFiles/velt_foundation.dir/globals.cpp.o" "gcc" "src/foundation/CMakeFiles/velt_foundation.dir/globals.cpp.o.d"
  "/work/wt/devicedata/src/foundation/linebuffer.cpp" "src/foundation/CMakeFiles/velt_foundation.dir/linebuffer.cpp.o" "gcc" "src/foundation/CMakeFiles/velt_foundation.dir/linebuffer.cpp.o.d"
  "/work/wt/devicedata/src/foundation/linereader.cpp" "src/foundation/CMakeFiles/velt_foundation.dir/linereader.cpp.o" "gcc" "src/foundation/CMakeFiles/velt_foundation.dir/linereader.cpp.o.d"
  "/work/wt/devicedata/src/foundation/lock.cpp" "src/foundation/CMakeFiles/velt_foundation.dir/lock.cpp.o" "gcc" "src/foundation/CMakeFiles/velt_foundation.dir/lock.cpp.o.d"
  "/work/wt/devicedata/src/foundation/log.cpp" "src/foundation/CMakeFiles/velt_foundation.dir/log.cpp.o" "gcc" "src/foundation/CMakeFiles/velt_foundation.dir/log.cpp.o.d"
  "/work/wt/devicedata/src/foundation/memfile.cpp" "src/foundation/CMakeFiles/velt_foundation.dir/memfile.cpp.o" "gcc" "src/foundation/CMakeFiles/velt_foundation.dir/memfile.cpp.o.d"
  "/work/wt/devicedata/src/foundation/settings.cpp" "src/foundation/CMakeFiles/velt_foundation.dir/settings.cpp.o" "gcc" "src/foundation/CMakeFiles/velt_foundation.dir/settings.cpp.o.d"
  "/work/wt/devicedata/src/foundation/startup.cpp" "src/foundation/CMakeFiles/velt_foundation.dir/startup.cpp.o" "gcc" "src/foundation/CMakeFiles/velt_foundation.dir/startup.cpp.o.d"
  "/work/wt/devicedata/src/foundation/statusmessages.cpp" "src/foundation/CMakeFiles/velt_foundation.dir/statusmessages.cpp.o" "gcc" "src/foundation/CMakeFiles/velt_foundation.dir/statusmessages.cpp.o.d"
  "/work/wt/devicedata/src/foundation/stringline.cpp" "src/foundation/CMakeFiles/velt_foundation.dir/stringline.cpp.o" "gcc" "src/foundation/CMakeFiles/velt_foundation.dir/stringline.cpp.o.d"
  "/work/wt/devicedata/src/foundation/text.cpp" "src/foundation/CMakeFiles/velt_foundation.dir/text.cpp.o" "gcc" "src/foundation/CMakeFiles/velt_foundation.dir/text.cpp.o.d"
  "/work/wt/devicedata/src/foundation/textgenerator.cpp" "src/foundation/CMakeFiles/velt_foundation.dir/textgenerator.cpp.o" "gcc" "src/foundation/CMakeFiles/velt_foundation.dir/textgenerator.cpp.o.d"
  "/work/wt/devicedata/src/foundation/threads.cpp" "src/foundation/CMakeFiles/velt_foundation.dir/threads.cpp.o" "gcc" "src/foundation/CMakeFiles/velt_foundation.dir/threads.cpp.o.d"
  "/work/wt/devicedata/src/foundation/workers.cpp" "src/foundation/CMakeFiles/velt_foundation.dir/workers.cpp.o" "gcc" "src/foundation/CMakeFiles/velt_foundation.dir/workers.cpp.o.d"
  "/work/wt/devicedata/src/foundation/workerthread.cpp" "src/foundation/CMakeFiles/velt_foundation.dir/workerthread.cpp.o" "gcc" "src/foundation/CMakeFiles/velt_foundation.dir/workerthread.cpp.o.d"
  "/work/wt/devicedata/src/foundation/xml.cpp" "src/foundation/CMakeFiles/velt_foundation.dir/xml.cpp.o" "gcc" "src/foundation/CMakeFiles/velt_foundation.dir/xml.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/devicedata/build-tsan/src/platform/CMakeFiles/velt_platform.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
