# CMake generated Testfile for 
# Source directory: /work/wt/devicedata/tests/unit/codecs
# Build directory: /work/wt/devicedata/build-tsan/tests/unit/codecs
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/devicedata/build-tsan/tests/unit/codecs/codecs_unit_test[1]_include.cmake")
include("/work/wt/devicedata/build-tsan/tests/unit/codecs/codecs_unit_test_properties.cmake")
