file(REMOVE_RECURSE
  "CMakeFiles/ftp_unit_tests.dir/ftplisting_test.cpp.o"
  "CMakeFiles/ftp_unit_tests.dir/ftplisting_test.cpp.o.d"
  "CMakeFiles/ftp_unit_tests.dir/ftpreply_test.cpp.o"
  "CMakeFiles/ftp_unit_tests.dir/ftpreply_test.cpp.o.d"
  "CMakeFiles/ftp_unit_tests.dir/ftpthread_test.cpp.o"
  "CMakeFiles/ftp_unit_tests.dir/ftpthread_test.cpp.o.d"
  "CMakeFiles/ftp_unit_tests.dir/localcopy_test.cpp.o"
  "CMakeFiles/ftp_unit_tests.dir/localcopy_test.cpp.o.d"
  "CMakeFiles/ftp_unit_tests.dir/logfile_test.cpp.o"
  "CMakeFiles/ftp_unit_tests.dir/logfile_test.cpp.o.d"
  "ftp_unit_tests"
  "ftp_unit_tests.pdb"
  "ftp_unit_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/ftp_unit_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
