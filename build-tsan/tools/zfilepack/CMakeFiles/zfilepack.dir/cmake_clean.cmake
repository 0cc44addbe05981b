file(REMOVE_RECURSE
  "CMakeFiles/zfilepack.dir/zfilepack.cpp.o"
  "CMakeFiles/zfilepack.dir/zfilepack.cpp.o.d"
  "zfilepack"
  "zfilepack.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/zfilepack.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
