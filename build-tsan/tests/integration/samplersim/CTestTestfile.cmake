# CMake generated Testfile for 
# Source directory: /work/wt/devicedata/tests/integration/samplersim
# Build directory: /work/wt/devicedata/build-tsan/tests/integration/samplersim
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/devicedata/build-tsan/tests/integration/samplersim/samplersim_console_test[1]_include.cmake")
include("/work/wt/devicedata/build-tsan/tests/integration/samplersim/samplersim_console_test_properties.cmake")
add_test([=[samplersim_ftp_test]=] "/usr/bin/python3" "/work/wt/devicedata/tests/integration/samplersim/ftp_test.py" "/work/wt/devicedata/build-tsan/tools/samplersim/samplersim")
set_tests_properties([=[samplersim_ftp_test]=] PROPERTIES  LABELS "integration" TIMEOUT "120" _BACKTRACE_TRIPLES "/work/wt/devicedata/tests/integration/samplersim/CMakeLists.txt;6;add_test;/work/wt/devicedata/tests/integration/samplersim/CMakeLists.txt;0;")
add_test([=[samplersim_registers_test]=] "/usr/bin/python3" "/work/wt/devicedata/tests/integration/samplersim/registers_test.py" "/work/wt/devicedata/build-tsan/tools/samplersim/samplersim")
set_tests_properties([=[samplersim_registers_test]=] PROPERTIES  LABELS "integration" TIMEOUT "120" _BACKTRACE_TRIPLES "/work/wt/devicedata/tests/integration/samplersim/CMakeLists.txt;10;add_test;/work/wt/devicedata/tests/integration/samplersim/CMakeLists.txt;0;")
