file(REMOVE_RECURSE
  "CMakeFiles/samplersim.dir/base64.cpp.o"
  "CMakeFiles/samplersim.dir/base64.cpp.o.d"
  "CMakeFiles/samplersim.dir/console.cpp.o"
  "CMakeFiles/samplersim.dir/console.cpp.o.d"
  "CMakeFiles/samplersim.dir/device.cpp.o"
  "CMakeFiles/samplersim.dir/device.cpp.o.d"
  "CMakeFiles/samplersim.dir/display.cpp.o"
  "CMakeFiles/samplersim.dir/display.cpp.o.d"
  "CMakeFiles/samplersim.dir/ftpservice.cpp.o"
  "CMakeFiles/samplersim.dir/ftpservice.cpp.o.d"
  "CMakeFiles/samplersim.dir/history.cpp.o"
  "CMakeFiles/samplersim.dir/history.cpp.o.d"
  "CMakeFiles/samplersim.dir/main.cpp.o"
  "CMakeFiles/samplersim.dir/main.cpp.o.d"
  "CMakeFiles/samplersim.dir/options.cpp.o"
  "CMakeFiles/samplersim.dir/options.cpp.o.d"
  "CMakeFiles/samplersim.dir/records.cpp.o"
  "CMakeFiles/samplersim.dir/records.cpp.o.d"
  "CMakeFiles/samplersim.dir/sim.cpp.o"
  "CMakeFiles/samplersim.dir/sim.cpp.o.d"
  "CMakeFiles/samplersim.dir/wirelog.cpp.o"
  "CMakeFiles/samplersim.dir/wirelog.cpp.o.d"
  "samplersim"
  "samplersim.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/samplersim.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
