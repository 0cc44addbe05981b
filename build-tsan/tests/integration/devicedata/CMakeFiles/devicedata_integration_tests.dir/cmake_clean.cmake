file(REMOVE_RECURSE
  "CMakeFiles/devicedata_integration_tests.dir/deviceread_test.cpp.o"
  "CMakeFiles/devicedata_integration_tests.dir/deviceread_test.cpp.o.d"
  "devicedata_integration_tests"
  "devicedata_integration_tests.pdb"
  "devicedata_integration_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/devicedata_integration_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
