# CMake generated Testfile for 
# Source directory: /work/wt/devicedata/tests/unit/foundation
# Build directory: /work/wt/devicedata/build-tsan/tests/unit/foundation
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/devicedata/build-tsan/tests/unit/foundation/foundation_text_test[1]_include.cmake")
include("/work/wt/devicedata/build-tsan/tests/unit/foundation/foundation_text_test_properties.cmake")
include("/work/wt/devicedata/build-tsan/tests/unit/foundation/foundation_threads_test[1]_include.cmake")
include("/work/wt/devicedata/build-tsan/tests/unit/foundation/foundation_threads_test_properties.cmake")
