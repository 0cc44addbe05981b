file(REMOVE_RECURSE
  "CMakeFiles/velt_codecs.dir/base64.cpp.o"
  "CMakeFiles/velt_codecs.dir/base64.cpp.o.d"
  "CMakeFiles/velt_codecs.dir/dataurl.cpp.o"
  "CMakeFiles/velt_codecs.dir/dataurl.cpp.o.d"
  "CMakeFiles/velt_codecs.dir/embeddedfiles.cpp.o"
  "CMakeFiles/velt_codecs.dir/embeddedfiles.cpp.o.d"
  "CMakeFiles/velt_codecs.dir/embeddedtable_data.cpp.o"
  "CMakeFiles/velt_codecs.dir/embeddedtable_data.cpp.o.d"
  "CMakeFiles/velt_codecs.dir/image.cpp.o"
  "CMakeFiles/velt_codecs.dir/image.cpp.o.d"
  "CMakeFiles/velt_codecs.dir/pngmem.cpp.o"
  "CMakeFiles/velt_codecs.dir/pngmem.cpp.o.d"
  "CMakeFiles/velt_codecs.dir/zfile.cpp.o"
  "CMakeFiles/velt_codecs.dir/zfile.cpp.o.d"
  "embeddedtable_data.cpp"
  "libvelt_codecs.a"
  "libvelt_codecs.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/velt_codecs.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
