file(REMOVE_RECURSE
  "CMakeFiles/velt_platform.dir/crash_posix.cpp.o"
  "CMakeFiles/velt_platform.dir/crash_posix.cpp.o.d"
  "CMakeFiles/velt_platform.dir/filebatch_posix.cpp.o"
  "CMakeFiles/velt_platform.dir/filebatch_posix.cpp.o.d"
  "CMakeFiles/velt_platform.dir/fontraster_posix.cpp.o"
  "CMakeFiles/velt_platform.dir/fontraster_posix.cpp.o.d"
  "CMakeFiles/velt_platform.dir/fs_posix.cpp.o"
  "CMakeFiles/velt_platform.dir/fs_posix.cpp.o.d"
  "CMakeFiles/velt_platform.dir/secrets_posix.cpp.o"
  "CMakeFiles/velt_platform.dir/secrets_posix.cpp.o.d"
  "CMakeFiles/velt_platform.dir/serial_posix.cpp.o"
  "CMakeFiles/velt_platform.dir/serial_posix.cpp.o.d"
  "CMakeFiles/velt_platform.dir/socket_posix.cpp.o"
  "CMakeFiles/velt_platform.dir/socket_posix.cpp.o.d"
  "CMakeFiles/velt_platform.dir/system_posix.cpp.o"
  "CMakeFiles/velt_platform.dir/system_posix.cpp.o.d"
  "libvelt_platform.a"
  "libvelt_platform.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/velt_platform.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
