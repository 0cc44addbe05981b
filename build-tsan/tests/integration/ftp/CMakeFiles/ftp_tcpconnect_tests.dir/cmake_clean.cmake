file(REMOVE_RECURSE
  "CMakeFiles/ftp_tcpconnect_tests.dir/tcpconnect_test.cpp.o"
  "CMakeFiles/ftp_tcpconnect_tests.dir/tcpconnect_test.cpp.o.d"
  "ftp_tcpconnect_tests"
  "ftp_tcpconnect_tests.pdb"
  "ftp_tcpconnect_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/ftp_tcpconnect_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
