file(REMOVE_RECURSE
  "CMakeFiles/samplersim_console_test.dir/console_test.cpp.o"
  "CMakeFiles/samplersim_console_test.dir/console_test.cpp.o.d"
  "samplersim_console_test"
  "samplersim_console_test.pdb"
  "samplersim_console_test[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/samplersim_console_test.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
