file(REMOVE_RECURSE
  "CMakeFiles/devicedata_unit_tests.dir/datamanager_test.cpp.o"
  "CMakeFiles/devicedata_unit_tests.dir/datamanager_test.cpp.o.d"
  "CMakeFiles/devicedata_unit_tests.dir/deviceconfig_test.cpp.o"
  "CMakeFiles/devicedata_unit_tests.dir/deviceconfig_test.cpp.o.d"
  "CMakeFiles/devicedata_unit_tests.dir/devicefiles_test.cpp.o"
  "CMakeFiles/devicedata_unit_tests.dir/devicefiles_test.cpp.o.d"
  "CMakeFiles/devicedata_unit_tests.dir/devicefolder_test.cpp.o"
  "CMakeFiles/devicedata_unit_tests.dir/devicefolder_test.cpp.o.d"
  "CMakeFiles/devicedata_unit_tests.dir/devicerecord_test.cpp.o"
  "CMakeFiles/devicedata_unit_tests.dir/devicerecord_test.cpp.o.d"
  "CMakeFiles/devicedata_unit_tests.dir/eventdate_test.cpp.o"
  "CMakeFiles/devicedata_unit_tests.dir/eventdate_test.cpp.o.d"
  "CMakeFiles/devicedata_unit_tests.dir/eventtext_test.cpp.o"
  "CMakeFiles/devicedata_unit_tests.dir/eventtext_test.cpp.o.d"
  "CMakeFiles/devicedata_unit_tests.dir/logrecord_test.cpp.o"
  "CMakeFiles/devicedata_unit_tests.dir/logrecord_test.cpp.o.d"
  "CMakeFiles/devicedata_unit_tests.dir/programdata_test.cpp.o"
  "CMakeFiles/devicedata_unit_tests.dir/programdata_test.cpp.o.d"
  "devicedata_unit_tests"
  "devicedata_unit_tests.pdb"
  "devicedata_unit_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/devicedata_unit_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
