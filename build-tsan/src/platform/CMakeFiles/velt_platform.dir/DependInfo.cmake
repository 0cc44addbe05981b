
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/devicedata/src/platform/crash_posix.cpp" "src/platform/CMakeFiles/velt_platform.dir/crash_posix.cpp.o" "gcc" "src/platform/CMakeFiles/velt_platform.dir/crash_posix.cpp.o.d"
  "/work/wt/devicedata/src/platform/filebatch_posix.cpp" "src/platform/CMakeFiles/velt_platform.dir/filebatch_posix.cpp.o" "gcc" "src/platform/CMakeFiles/velt_platform.dir/filebatch_posix.cpp.o.d"
  "/work/wt/devicedata/src/platform/fontraster_posix.cpp" "src/platform/CMakeFiles/velt_platform.dir/fontraster_posix.cpp.o" "gcc" "src/platform/CMakeFiles/velt_platform.dir/fontraster_posix.cpp.o.d"
  "/work/wt/devicedata/src/platform/fs_posix.cpp" "src/platform/CMakeFiles/velt_platform.dir/fs_posix.cpp.o" "gcc" "src/platform/CMakeFiles/velt_platform.dir/fs_posix.cpp.o.d"
  "/work/wt/devicedata/src/platform/secrets_posix.cpp" "src/platform/CMakeFiles/velt_platform.dir/secrets_posix.cpp.o" "gcc" "src/platform/CMakeFiles/velt_platform.dir/secrets_posix.cpp.o.d"
  "/work/wt/devicedata/src/platform/serial_posix.cpp" "src/platform/CMakeFiles/velt_platform.dir/serial_posix.cpp.o" "gcc" "src/platform/CMakeFiles/velt_platform.dir/serial_posix.cpp.o.d"
  "/work/wt/devicedata/src/platform/socket_posix.cpp" "src/platform/CMakeFiles/velt_platform.dir/socket_posix.cpp.o" "gcc" "src/platform/CMakeFiles/velt_platform.dir/socket_posix.cpp.o.d"
  "/work/wt/devicedata/src/platform/system_posix.cpp" "src/platform/CMakeFiles/velt_platform.dir/system_posix.cpp.o" "gcc" "src/platform/CMakeFiles/velt_platform.dir/system_posix.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
