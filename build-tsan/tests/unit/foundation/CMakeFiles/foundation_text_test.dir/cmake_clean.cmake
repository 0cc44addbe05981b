file(REMOVE_RECURSE
  "CMakeFiles/foundation_text_test.dir/clock_test.cpp.o"
  "CMakeFiles/foundation_text_test.dir/clock_test.cpp.o.d"
  "CMakeFiles/foundation_text_test.dir/commandline_test.cpp.o"
  "CMakeFiles/foundation_text_test.dir/commandline_test.cpp.o.d"
  "CMakeFiles/foundation_text_test.dir/containers_test.cpp.o"
  "CMakeFiles/foundation_text_test.dir/containers_test.cpp.o.d"
  "CMakeFiles/foundation_text_test.dir/files_test.cpp.o"
  "CMakeFiles/foundation_text_test.dir/files_test.cpp.o.d"
  "CMakeFiles/foundation_text_test.dir/log_test.cpp.o"
  "CMakeFiles/foundation_text_test.dir/log_test.cpp.o.d"
  "CMakeFiles/foundation_text_test.dir/startup_test.cpp.o"
  "CMakeFiles/foundation_text_test.dir/startup_test.cpp.o.d"
  "CMakeFiles/foundation_text_test.dir/text_test.cpp.o"
  "CMakeFiles/foundation_text_test.dir/text_test.cpp.o.d"
  "CMakeFiles/foundation_text_test.dir/xml_test.cpp.o"
  "CMakeFiles/foundation_text_test.dir/xml_test.cpp.o.d"
  "foundation_text_test"
  "foundation_text_test.pdb"
  "foundation_text_test[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/foundation_text_test.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
