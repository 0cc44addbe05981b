file(REMOVE_RECURSE
  "CMakeFiles/webui_http_tests.dir/webserver_test.cpp.o"
  "CMakeFiles/webui_http_tests.dir/webserver_test.cpp.o.d"
  "webui_http_tests"
  "webui_http_tests.pdb"
  "webui_http_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/webui_http_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
