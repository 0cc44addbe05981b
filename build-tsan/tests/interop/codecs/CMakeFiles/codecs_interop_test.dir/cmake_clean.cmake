file(REMOVE_RECURSE
  "CMakeFiles/codecs_interop_test.dir/base64_interop_test.cpp.o"
  "CMakeFiles/codecs_interop_test.dir/base64_interop_test.cpp.o.d"
  "CMakeFiles/codecs_interop_test.dir/png_interop_test.cpp.o"
  "CMakeFiles/codecs_interop_test.dir/png_interop_test.cpp.o.d"
  "CMakeFiles/codecs_interop_test.dir/zlib_interop_test.cpp.o"
  "CMakeFiles/codecs_interop_test.dir/zlib_interop_test.cpp.o.d"
  "codecs_interop_test"
  "codecs_interop_test.pdb"
  "codecs_interop_test[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/codecs_interop_test.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
