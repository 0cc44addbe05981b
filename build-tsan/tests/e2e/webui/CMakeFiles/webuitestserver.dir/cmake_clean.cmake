file(REMOVE_RECURSE
  "CMakeFiles/webuitestserver.dir/webuitestserver.cpp.o"
  "CMakeFiles/webuitestserver.dir/webuitestserver.cpp.o.d"
  "webuitestserver"
  "webuitestserver.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/webuitestserver.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
