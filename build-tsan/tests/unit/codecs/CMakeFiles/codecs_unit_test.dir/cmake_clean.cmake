file(REMOVE_RECURSE
  "CMakeFiles/codecs_unit_test.dir/base64_test.cpp.o"
  "CMakeFiles/codecs_unit_test.dir/base64_test.cpp.o.d"
  "CMakeFiles/codecs_unit_test.dir/embeddedfiles_test.cpp.o"
  "CMakeFiles/codecs_unit_test.dir/embeddedfiles_test.cpp.o.d"
  "CMakeFiles/codecs_unit_test.dir/image_test.cpp.o"
  "CMakeFiles/codecs_unit_test.dir/image_test.cpp.o.d"
  "CMakeFiles/codecs_unit_test.dir/pngmem_test.cpp.o"
  "CMakeFiles/codecs_unit_test.dir/pngmem_test.cpp.o.d"
  "CMakeFiles/codecs_unit_test.dir/zcodec_test.cpp.o"
  "CMakeFiles/codecs_unit_test.dir/zcodec_test.cpp.o.d"
  "CMakeFiles/codecs_unit_test.dir/zfile_test.cpp.o"
  "CMakeFiles/codecs_unit_test.dir/zfile_test.cpp.o.d"
  "codecs_unit_test"
  "codecs_unit_test.pdb"
  "codecs_unit_test[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/codecs_unit_test.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
