file(REMOVE_RECURSE
  "CMakeFiles/packresources.dir/__/__/tools/packresources/packresources.cpp.o"
  "CMakeFiles/packresources.dir/__/__/tools/packresources/packresources.cpp.o.d"
  "packresources"
  "packresources.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/packresources.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
