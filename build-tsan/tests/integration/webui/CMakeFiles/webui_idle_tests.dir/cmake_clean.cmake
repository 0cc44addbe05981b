file(REMOVE_RECURSE
  "CMakeFiles/webui_idle_tests.dir/webserveridle_test.cpp.o"
  "CMakeFiles/webui_idle_tests.dir/webserveridle_test.cpp.o.d"
  "webui_idle_tests"
  "webui_idle_tests.pdb"
  "webui_idle_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/webui_idle_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
