file(REMOVE_RECURSE
  "CMakeFiles/ftp_readtcp_tests.dir/readtcp_test.cpp.o"
  "CMakeFiles/ftp_readtcp_tests.dir/readtcp_test.cpp.o.d"
  "ftp_readtcp_tests"
  "ftp_readtcp_tests.pdb"
  "ftp_readtcp_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/ftp_readtcp_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
