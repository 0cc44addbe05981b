file(REMOVE_RECURSE
  "CMakeFiles/device_thread_tests.dir/communicatorthread_test.cpp.o"
  "CMakeFiles/device_thread_tests.dir/communicatorthread_test.cpp.o.d"
  "device_thread_tests"
  "device_thread_tests.pdb"
  "device_thread_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/device_thread_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
