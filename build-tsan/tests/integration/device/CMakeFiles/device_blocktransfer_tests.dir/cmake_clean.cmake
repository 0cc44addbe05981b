file(REMOVE_RECURSE
  "CMakeFiles/device_blocktransfer_tests.dir/blocktransfer_test.cpp.o"
  "CMakeFiles/device_blocktransfer_tests.dir/blocktransfer_test.cpp.o.d"
  "device_blocktransfer_tests"
  "device_blocktransfer_tests.pdb"
  "device_blocktransfer_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/device_blocktransfer_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
