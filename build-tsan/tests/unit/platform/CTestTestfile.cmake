# CMake generated Testfile for 
# Source directory: /work/wt/devicedata/tests/unit/platform
# Build directory: /work/wt/devicedata/build-tsan/tests/unit/platform
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/devicedata/build-tsan/tests/unit/platform/platform_test[1]_include.cmake")
include("/work/wt/devicedata/build-tsan/tests/unit/platform/platform_test_properties.cmake")
