# CMake generated Testfile for 
# Source directory: /work/wt/devicedata/tests/integration/webui
# Build directory: /work/wt/devicedata/build-tsan/tests/integration/webui
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/devicedata/build-tsan/tests/integration/webui/webui_http_tests[1]_include.cmake")
include("/work/wt/devicedata/build-tsan/tests/integration/webui/webui_http_tests_properties.cmake")
include("/work/wt/devicedata/build-tsan/tests/integration/webui/webui_idle_tests[1]_include.cmake")
include("/work/wt/devicedata/build-tsan/tests/integration/webui/webui_idle_tests_properties.cmake")
