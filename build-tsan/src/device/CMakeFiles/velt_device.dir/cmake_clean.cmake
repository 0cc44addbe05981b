file(REMOVE_RECURSE
  "CMakeFiles/velt_device.dir/blockframe.cpp.o"
  "CMakeFiles/velt_device.dir/blockframe.cpp.o.d"
  "CMakeFiles/velt_device.dir/blocktransfer.cpp.o"
  "CMakeFiles/velt_device.dir/blocktransfer.cpp.o.d"
  "CMakeFiles/velt_device.dir/collectbuf.cpp.o"
  "CMakeFiles/velt_device.dir/collectbuf.cpp.o.d"
  "CMakeFiles/velt_device.dir/communicatorthread.cpp.o"
  "CMakeFiles/velt_device.dir/communicatorthread.cpp.o.d"
  "CMakeFiles/velt_device.dir/console.cpp.o"
  "CMakeFiles/velt_device.dir/console.cpp.o.d"
  "CMakeFiles/velt_device.dir/deviceops.cpp.o"
  "CMakeFiles/velt_device.dir/deviceops.cpp.o.d"
  "CMakeFiles/velt_device.dir/devtext.cpp.o"
  "CMakeFiles/velt_device.dir/devtext.cpp.o.d"
  "CMakeFiles/velt_device.dir/linequeue.cpp.o"
  "CMakeFiles/velt_device.dir/linequeue.cpp.o.d"
  "CMakeFiles/velt_device.dir/outlets.cpp.o"
  "CMakeFiles/velt_device.dir/outlets.cpp.o.d"
  "CMakeFiles/velt_device.dir/panel.cpp.o"
  "CMakeFiles/velt_device.dir/panel.cpp.o.d"
  "CMakeFiles/velt_device.dir/serialport.cpp.o"
  "CMakeFiles/velt_device.dir/serialport.cpp.o.d"
  "CMakeFiles/velt_device.dir/tcpclient.cpp.o"
  "CMakeFiles/velt_device.dir/tcpclient.cpp.o.d"
  "CMakeFiles/velt_device.dir/trafficlog.cpp.o"
  "CMakeFiles/velt_device.dir/trafficlog.cpp.o.d"
  "libvelt_device.a"
  "libvelt_device.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/velt_device.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
