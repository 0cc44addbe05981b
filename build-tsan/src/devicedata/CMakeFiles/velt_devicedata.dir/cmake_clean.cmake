file(REMOVE_RECURSE
  "CMakeFiles/velt_devicedata.dir/connections.cpp.o"
  "CMakeFiles/velt_devicedata.dir/connections.cpp.o.d"
  "CMakeFiles/velt_devicedata.dir/datamanager.cpp.o"
  "CMakeFiles/velt_devicedata.dir/datamanager.cpp.o.d"
  "CMakeFiles/velt_devicedata.dir/deviceconfig.cpp.o"
  "CMakeFiles/velt_devicedata.dir/deviceconfig.cpp.o.d"
  "CMakeFiles/velt_devicedata.dir/devicefiles.cpp.o"
  "CMakeFiles/velt_devicedata.dir/devicefiles.cpp.o.d"
  "CMakeFiles/velt_devicedata.dir/devicefolder.cpp.o"
  "CMakeFiles/velt_devicedata.dir/devicefolder.cpp.o.d"
  "CMakeFiles/velt_devicedata.dir/devicerecord.cpp.o"
  "CMakeFiles/velt_devicedata.dir/devicerecord.cpp.o.d"
  "CMakeFiles/velt_devicedata.dir/eventdate.cpp.o"
  "CMakeFiles/velt_devicedata.dir/eventdate.cpp.o.d"
  "CMakeFiles/velt_devicedata.dir/eventtext.cpp.o"
  "CMakeFiles/velt_devicedata.dir/eventtext.cpp.o.d"
  "CMakeFiles/velt_devicedata.dir/logrecord.cpp.o"
  "CMakeFiles/velt_devicedata.dir/logrecord.cpp.o.d"
  "CMakeFiles/velt_devicedata.dir/passwordbox.cpp.o"
  "CMakeFiles/velt_devicedata.dir/passwordbox.cpp.o.d"
  "CMakeFiles/velt_devicedata.dir/programdata.cpp.o"
  "CMakeFiles/velt_devicedata.dir/programdata.cpp.o.d"
  "libvelt_devicedata.a"
  "libvelt_devicedata.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/velt_devicedata.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
