file(REMOVE_RECURSE
  "CMakeFiles/device_simulator.dir/simulator.cpp.o"
  "CMakeFiles/device_simulator.dir/simulator.cpp.o.d"
  "libdevice_simulator.a"
  "libdevice_simulator.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/device_simulator.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
