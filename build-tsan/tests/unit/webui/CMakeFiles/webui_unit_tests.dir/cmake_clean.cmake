file(REMOVE_RECURSE
  "CMakeFiles/webui_unit_tests.dir/httpreply_test.cpp.o"
  "CMakeFiles/webui_unit_tests.dir/httpreply_test.cpp.o.d"
  "CMakeFiles/webui_unit_tests.dir/httprequest_test.cpp.o"
  "CMakeFiles/webui_unit_tests.dir/httprequest_test.cpp.o.d"
  "CMakeFiles/webui_unit_tests.dir/webtemplate_test.cpp.o"
  "CMakeFiles/webui_unit_tests.dir/webtemplate_test.cpp.o.d"
  "CMakeFiles/webui_unit_tests.dir/webtranslate_test.cpp.o"
  "CMakeFiles/webui_unit_tests.dir/webtranslate_test.cpp.o.d"
  "webui_unit_tests"
  "webui_unit_tests.pdb"
  "webui_unit_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/webui_unit_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
