file(REMOVE_RECURSE
  "CMakeFiles/documents_makefixtures.dir/makefixtures.cpp.o"
  "CMakeFiles/documents_makefixtures.dir/makefixtures.cpp.o.d"
  "documents_makefixtures"
  "documents_makefixtures.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/documents_makefixtures.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
