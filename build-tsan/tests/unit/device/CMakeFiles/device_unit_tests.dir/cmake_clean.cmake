file(REMOVE_RECURSE
  "CMakeFiles/device_unit_tests.dir/blockframe_test.cpp.o"
  "CMakeFiles/device_unit_tests.dir/blockframe_test.cpp.o.d"
  "CMakeFiles/device_unit_tests.dir/devtext_test.cpp.o"
  "CMakeFiles/device_unit_tests.dir/devtext_test.cpp.o.d"
  "CMakeFiles/device_unit_tests.dir/linequeue_test.cpp.o"
  "CMakeFiles/device_unit_tests.dir/linequeue_test.cpp.o.d"
  "CMakeFiles/device_unit_tests.dir/panel_test.cpp.o"
  "CMakeFiles/device_unit_tests.dir/panel_test.cpp.o.d"
  "device_unit_tests"
  "device_unit_tests.pdb"
  "device_unit_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/device_unit_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
