file(REMOVE_RECURSE
  "CMakeFiles/velt_zcodec_core.dir/checksums.cpp.o"
  "CMakeFiles/velt_zcodec_core.dir/checksums.cpp.o.d"
  "CMakeFiles/velt_zcodec_core.dir/zdeflate.cpp.o"
  "CMakeFiles/velt_zcodec_core.dir/zdeflate.cpp.o.d"
  "CMakeFiles/velt_zcodec_core.dir/zinflate.cpp.o"
  "CMakeFiles/velt_zcodec_core.dir/zinflate.cpp.o.d"
  "libvelt_zcodec_core.a"
  "libvelt_zcodec_core.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/velt_zcodec_core.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
