# CMake generated Testfile for 
# Source directory: /work/wt/devicedata/tests/integration/foundation
# Build directory: /work/wt/devicedata/build-tsan/tests/integration/foundation
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/devicedata/build-tsan/tests/integration/foundation/foundation_process_test[1]_include.cmake")
include("/work/wt/devicedata/build-tsan/tests/integration/foundation/foundation_process_test_properties.cmake")
