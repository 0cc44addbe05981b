# CMake generated Testfile for 
# Source directory: /work/wt/devicedata/tools/samplersim
# Build directory: /work/wt/devicedata/build-tsan/tools/samplersim
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
