# CMake generated Testfile for 
# Source directory: /work/wt/devicedata/tests/interop/documents
# Build directory: /work/wt/devicedata/build-tsan/tests/interop/documents
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
add_test([=[documents_interop_xls]=] "/usr/bin/python3" "/work/wt/devicedata/tests/interop/documents/check_xls.py" "/work/wt/devicedata/build-tsan/tests/interop/documents/documents_makefixtures")
set_tests_properties([=[documents_interop_xls]=] PROPERTIES  LABELS "interop" TIMEOUT "300" _BACKTRACE_TRIPLES "/work/wt/devicedata/tests/interop/documents/CMakeLists.txt;6;add_test;/work/wt/devicedata/tests/interop/documents/CMakeLists.txt;0;")
add_test([=[documents_interop_pdf]=] "/usr/bin/python3" "/work/wt/devicedata/tests/interop/documents/check_pdf.py" "/work/wt/devicedata/build-tsan/tests/interop/documents/documents_makefixtures")
set_tests_properties([=[documents_interop_pdf]=] PROPERTIES  LABELS "interop" TIMEOUT "300" _BACKTRACE_TRIPLES "/work/wt/devicedata/tests/interop/documents/CMakeLists.txt;6;add_test;/work/wt/devicedata/tests/interop/documents/CMakeLists.txt;0;")
