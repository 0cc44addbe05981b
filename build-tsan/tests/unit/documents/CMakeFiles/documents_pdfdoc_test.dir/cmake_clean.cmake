file(REMOVE_RECURSE
  "CMakeFiles/documents_pdfdoc_test.dir/pdfdoc_test.cpp.o"
  "CMakeFiles/documents_pdfdoc_test.dir/pdfdoc_test.cpp.o.d"
  "documents_pdfdoc_test"
  "documents_pdfdoc_test.pdb"
  "documents_pdfdoc_test[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/documents_pdfdoc_test.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
