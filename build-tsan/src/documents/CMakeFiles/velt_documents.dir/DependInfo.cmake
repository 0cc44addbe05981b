
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/devicedata/src/documents/biffworkbook.cpp" "src/documents/CMakeFiles/velt_documents.dir/biffworkbook.cpp.o" "gcc" "src/documents/CMakeFiles/velt_documents.dir/biffworkbook.cpp.o.d"
  "/work/wt/devicedata/src/documents/celltable.cpp" "src/documents/CMakeFiles/velt_documents.dir/celltable.cpp.o" "gcc" "src/documents/CMakeFiles/velt_documents.dir/celltable.cpp.o.d"
  "/work/wt/devicedata/src/documents/compoundfile.cpp" "src/documents/CMakeFiles/velt_documents.dir/compoundfile.cpp.o" "gcc" "src/documents/CMakeFiles/velt_documents.dir/compoundfile.cpp.o.d"
  "/work/wt/devicedata/src/documents/font.cpp" "src/documents/CMakeFiles/velt_documents.dir/font.cpp.o" "gcc" "src/documents/CMakeFiles/velt_documents.dir/font.cpp.o.d"
  "/work/wt/devicedata/src/documents/fontmanager.cpp" "src/documents/CMakeFiles/velt_documents.dir/fontmanager.cpp.o" "gcc" "src/documents/CMakeFiles/velt_documents.dir/fontmanager.cpp.o.d"
  "/work/wt/devicedata/src/documents/pagedescription.cpp" "src/documents/CMakeFiles/velt_documents.dir/pagedescription.cpp.o" "gcc" "src/documents/CMakeFiles/velt_documents.dir/pagedescription.cpp.o.d"
  "/work/wt/devicedata/src/documents/pdfdoc.cpp" "src/documents/CMakeFiles/velt_documents.dir/pdfdoc.cpp.o" "gcc" "src/documents/CMakeFiles/velt_documents.dir/pdfdoc.cpp.o.d"
  "/work/wt/devicedata/src/documents/pdffonts.cpp" "src/documents/CMakeFiles/velt_documents.dir/pdffonts.cpp.o" "gcc" "src/documents/CMakeFiles/velt_documents.dir/pdffonts.cpp.o.d"
  "/work/wt/devicedata/src/documents/pdfwriter.cpp" "src/documents/CMakeFiles/velt_documents.dir/pdfwriter.cpp.o" "gcc" "src/documents/CMakeFiles/velt_documents.dir/pdfwriter.cpp.o.d"
  "/work/wt/devicedata/src/documents/propertysets.cpp" "src/documents/CMakeFiles/velt_documents.dir/propertysets.cpp.o" "gcc" "src/documents/CMakeFiles/velt_documents.dir/propertysets.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/devicedata/build-tsan/src/codecs/CMakeFiles/velt_codecs.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/codecs/CMakeFiles/velt_zcodec_core.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/foundation/CMakeFiles/velt_foundation.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/platform/CMakeFiles/velt_platform.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
