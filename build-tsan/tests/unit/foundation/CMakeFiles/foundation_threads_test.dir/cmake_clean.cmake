file(REMOVE_RECURSE
  "CMakeFiles/foundation_threads_test.dir/memfile_test.cpp.o"
  "CMakeFiles/foundation_threads_test.dir/memfile_test.cpp.o.d"
  "CMakeFiles/foundation_threads_test.dir/threads_test.cpp.o"
  "CMakeFiles/foundation_threads_test.dir/threads_test.cpp.o.d"
  "CMakeFiles/foundation_threads_test.dir/workers_test.cpp.o"
  "CMakeFiles/foundation_threads_test.dir/workers_test.cpp.o.d"
  "foundation_threads_test"
  "foundation_threads_test.pdb"
  "foundation_threads_test[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/foundation_threads_test.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
