file(REMOVE_RECURSE
  "CMakeFiles/velt_app.dir/readcommand.cpp.o"
  "CMakeFiles/velt_app.dir/readcommand.cpp.o.d"
  "libvelt_app.a"
  "libvelt_app.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/velt_app.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
