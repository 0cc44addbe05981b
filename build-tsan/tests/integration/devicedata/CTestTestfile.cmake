# CMake generated Testfile for 
# Source directory: /work/wt/devicedata/tests/integration/devicedata
# Build directory: /work/wt/devicedata/build-tsan/tests/integration/devicedata
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/devicedata/build-tsan/tests/integration/devicedata/devicedata_integration_tests[1]_include.cmake")
include("/work/wt/devicedata/build-tsan/tests/integration/devicedata/devicedata_integration_tests_properties.cmake")
include("/work/wt/devicedata/build-tsan/tests/integration/devicedata/devicedata_readcommand_tests[1]_include.cmake")
include("/work/wt/devicedata/build-tsan/tests/integration/devicedata/devicedata_readcommand_tests_properties.cmake")
