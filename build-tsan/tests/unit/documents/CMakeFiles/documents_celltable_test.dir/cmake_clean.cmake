file(REMOVE_RECURSE
  "CMakeFiles/documents_celltable_test.dir/celltable_test.cpp.o"
  "CMakeFiles/documents_celltable_test.dir/celltable_test.cpp.o.d"
  "documents_celltable_test"
  "documents_celltable_test.pdb"
  "documents_celltable_test[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/documents_celltable_test.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
