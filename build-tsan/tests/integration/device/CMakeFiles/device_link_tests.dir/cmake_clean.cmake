file(REMOVE_RECURSE
  "CMakeFiles/device_link_tests.dir/link_test.cpp.o"
  "CMakeFiles/device_link_tests.dir/link_test.cpp.o.d"
  "device_link_tests"
  "device_link_tests.pdb"
  "device_link_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/device_link_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
