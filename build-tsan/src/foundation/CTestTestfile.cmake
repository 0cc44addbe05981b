# CMake generated Testfile for 
# Source directory: /work/wt/devicedata/src/foundation
# Build directory: /work/wt/devicedata/build-tsan/src/foundation
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
