file(REMOVE_RECURSE
  "CMakeFiles/device_transport_tests.dir/transport_test.cpp.o"
  "CMakeFiles/device_transport_tests.dir/transport_test.cpp.o.d"
  "device_transport_tests"
  "device_transport_tests.pdb"
  "device_transport_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/device_transport_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
