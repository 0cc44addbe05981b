# CMake generated Testfile for 
# Source directory: /work/wt/devicedata/tests/integration/device
# Build directory: /work/wt/devicedata/build-tsan/tests/integration/device
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/devicedata/build-tsan/tests/integration/device/device_transport_tests[1]_include.cmake")
include("/work/wt/devicedata/build-tsan/tests/integration/device/device_transport_tests_properties.cmake")
include("/work/wt/devicedata/build-tsan/tests/integration/device/device_blocktransfer_tests[1]_include.cmake")
include("/work/wt/devicedata/build-tsan/tests/integration/device/device_blocktransfer_tests_properties.cmake")
include("/work/wt/devicedata/build-tsan/tests/integration/device/device_link_tests[1]_include.cmake")
include("/work/wt/devicedata/build-tsan/tests/integration/device/device_link_tests_properties.cmake")
include("/work/wt/devicedata/build-tsan/tests/integration/device/device_thread_tests[1]_include.cmake")
include("/work/wt/devicedata/build-tsan/tests/integration/device/device_thread_tests_properties.cmake")
