file(REMOVE_RECURSE
  "CMakeFiles/device_testpeers.dir/scriptdevice.cpp.o"
  "CMakeFiles/device_testpeers.dir/scriptdevice.cpp.o.d"
  "libdevice_testpeers.a"
  "libdevice_testpeers.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/device_testpeers.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
