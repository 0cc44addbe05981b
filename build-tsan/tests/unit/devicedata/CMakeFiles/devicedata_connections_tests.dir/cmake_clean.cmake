file(REMOVE_RECURSE
  "CMakeFiles/devicedata_connections_tests.dir/connections_test.cpp.o"
  "CMakeFiles/devicedata_connections_tests.dir/connections_test.cpp.o.d"
  "devicedata_connections_tests"
  "devicedata_connections_tests.pdb"
  "devicedata_connections_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/devicedata_connections_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
