file(REMOVE_RECURSE
  "CMakeFiles/velt_documents.dir/biffworkbook.cpp.o"
  "CMakeFiles/velt_documents.dir/biffworkbook.cpp.o.d"
  "CMakeFiles/velt_documents.dir/celltable.cpp.o"
  "CMakeFiles/velt_documents.dir/celltable.cpp.o.d"
  "CMakeFiles/velt_documents.dir/compoundfile.cpp.o"
  "CMakeFiles/velt_documents.dir/compoundfile.cpp.o.d"
  "CMakeFiles/velt_documents.dir/font.cpp.o"
  "CMakeFiles/velt_documents.dir/font.cpp.o.d"
  "CMakeFiles/velt_documents.dir/fontmanager.cpp.o"
  "CMakeFiles/velt_documents.dir/fontmanager.cpp.o.d"
  "CMakeFiles/velt_documents.dir/pagedescription.cpp.o"
  "CMakeFiles/velt_documents.dir/pagedescription.cpp.o.d"
  "CMakeFiles/velt_documents.dir/pdfdoc.cpp.o"
  "CMakeFiles/velt_documents.dir/pdfdoc.cpp.o.d"
  "CMakeFiles/velt_documents.dir/pdffonts.cpp.o"
  "CMakeFiles/velt_documents.dir/pdffonts.cpp.o.d"
  "CMakeFiles/velt_documents.dir/pdfwriter.cpp.o"
  "CMakeFiles/velt_documents.dir/pdfwriter.cpp.o.d"
  "CMakeFiles/velt_documents.dir/propertysets.cpp.o"
  "CMakeFiles/velt_documents.dir/propertysets.cpp.o.d"
  "libvelt_documents.a"
  "libvelt_documents.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/velt_documents.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
