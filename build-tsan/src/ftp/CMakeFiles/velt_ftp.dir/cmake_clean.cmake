file(REMOVE_RECURSE
  "CMakeFiles/velt_ftp.dir/ftpclient.cpp.o"
  "CMakeFiles/velt_ftp.dir/ftpclient.cpp.o.d"
  "CMakeFiles/velt_ftp.dir/ftpenv.cpp.o"
  "CMakeFiles/velt_ftp.dir/ftpenv.cpp.o.d"
  "CMakeFiles/velt_ftp.dir/ftplisting.cpp.o"
  "CMakeFiles/velt_ftp.dir/ftplisting.cpp.o.d"
  "CMakeFiles/velt_ftp.dir/ftpreply.cpp.o"
  "CMakeFiles/velt_ftp.dir/ftpreply.cpp.o.d"
  "CMakeFiles/velt_ftp.dir/ftpsync.cpp.o"
  "CMakeFiles/velt_ftp.dir/ftpsync.cpp.o.d"
  "CMakeFiles/velt_ftp.dir/ftpthread.cpp.o"
  "CMakeFiles/velt_ftp.dir/ftpthread.cpp.o.d"
  "CMakeFiles/velt_ftp.dir/localcopy.cpp.o"
  "CMakeFiles/velt_ftp.dir/localcopy.cpp.o.d"
  "CMakeFiles/velt_ftp.dir/logfile.cpp.o"
  "CMakeFiles/velt_ftp.dir/logfile.cpp.o.d"
  "libvelt_ftp.a"
  "libvelt_ftp.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/velt_ftp.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
