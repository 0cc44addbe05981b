# CMake generated Testfile for 
# Source directory: /work/wt/devicedata/src/reports
# Build directory: /work/wt/devicedata/build-tsan/src/reports
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
