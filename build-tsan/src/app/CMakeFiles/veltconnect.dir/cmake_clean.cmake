file(REMOVE_RECURSE
  "CMakeFiles/veltconnect.dir/main.cpp.o"
  "CMakeFiles/veltconnect.dir/main.cpp.o.d"
  "veltconnect"
  "veltconnect.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/veltconnect.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
