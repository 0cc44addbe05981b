# CMake generated Testfile for 
# Source directory: /work/wt/devicedata/tests/unit/webui
# Build directory: /work/wt/devicedata/build-tsan/tests/unit/webui
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/devicedata/build-tsan/tests/unit/webui/webui_unit_tests[1]_include.cmake")
include("/work/wt/devicedata/build-tsan/tests/unit/webui/webui_unit_tests_properties.cmake")
