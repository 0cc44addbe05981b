file(REMOVE_RECURSE
  "CMakeFiles/ftp_integration_tests.dir/ftpclient_test.cpp.o"
  "CMakeFiles/ftp_integration_tests.dir/ftpclient_test.cpp.o.d"
  "CMakeFiles/ftp_integration_tests.dir/ftpsync_test.cpp.o"
  "CMakeFiles/ftp_integration_tests.dir/ftpsync_test.cpp.o.d"
  "ftp_integration_tests"
  "ftp_integration_tests.pdb"
  "ftp_integration_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/ftp_integration_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
