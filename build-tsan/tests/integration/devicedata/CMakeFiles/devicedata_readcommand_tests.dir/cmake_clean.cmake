file(REMOVE_RECURSE
  "CMakeFiles/devicedata_readcommand_tests.dir/readcommand_test.cpp.o"
  "CMakeFiles/devicedata_readcommand_tests.dir/readcommand_test.cpp.o.d"
  "devicedata_readcommand_tests"
  "devicedata_readcommand_tests.pdb"
  "devicedata_readcommand_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/devicedata_readcommand_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
