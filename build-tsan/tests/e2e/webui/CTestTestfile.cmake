# CMake generated Testfile for 
# Source directory: /work/wt/devicedata/tests/e2e/webui
# Build directory: /work/wt/devicedata/build-tsan/tests/e2e/webui
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
