file(REMOVE_RECURSE
  "CMakeFiles/foundation_process_test.dir/process_test.cpp.o"
  "CMakeFiles/foundation_process_test.dir/process_test.cpp.o.d"
  "foundation_process_test"
  "foundation_process_test.pdb"
  "foundation_process_test[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/foundation_process_test.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
