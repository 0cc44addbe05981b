# Cross build for 64-bit Windows with Debian's mingw-w64 (the POSIX-threads flavour, whose C++
# runtime has std::thread and std::mutex), tested under Wine:
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(velt_mingw x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${velt_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${velt_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${velt_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${velt_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only libraries built for the target (there are none of Linux's there).
set(ENV{PKG_CONFIG_LIBDIR} /usr/${velt_mingw}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The executables need no DLL of the build machine: the C and C++ runtimes and winpthreads
# are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest and the build's own generated steps run the executables under Wine (through winerun.sh,
# which starts again a run that Wine ended before the program printed anything).
find_program(VELT_WINE NAMES wine wine64)
if(VELT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/winerun.sh ${VELT_WINE})
endif()
