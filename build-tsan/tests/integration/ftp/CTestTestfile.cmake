# CMake generated Testfile for 
# Source directory: /work/wt/devicedata/tests/integration/ftp
# Build directory: /work/wt/devicedata/build-tsan/tests/integration/ftp
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/devicedata/build-tsan/tests/integration/ftp/ftp_integration_tests[1]_include.cmake")
include("/work/wt/devicedata/build-tsan/tests/integration/ftp/ftp_integration_tests_properties.cmake")
include("/work/wt/devicedata/build-tsan/tests/integration/ftp/ftp_tcpconnect_tests[1]_include.cmake")
include("/work/wt/devicedata/build-tsan/tests/integration/ftp/ftp_tcpconnect_tests_properties.cmake")
include("/work/wt/devicedata/build-tsan/tests/integration/ftp/ftp_readtcp_tests[1]_include.cmake")
include("/work/wt/devicedata/build-tsan/tests/integration/ftp/ftp_readtcp_tests_properties.cmake")
