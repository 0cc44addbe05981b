file(REMOVE_RECURSE
  "CMakeFiles/documents_font_test.dir/font_test.cpp.o"
  "CMakeFiles/documents_font_test.dir/font_test.cpp.o.d"
  "documents_font_test"
  "documents_font_test.pdb"
  "documents_font_test[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/documents_font_test.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
