# CMake generated Testfile for 
# Source directory: /work/wt/devicedata/tests/unit/documents
# Build directory: /work/wt/devicedata/build-tsan/tests/unit/documents
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/devicedata/build-tsan/tests/unit/documents/documents_celltable_test[1]_include.cmake")
include("/work/wt/devicedata/build-tsan/tests/unit/documents/documents_celltable_test_properties.cmake")
include("/work/wt/devicedata/build-tsan/tests/unit/documents/documents_pdfdoc_test[1]_include.cmake")
include("/work/wt/devicedata/build-tsan/tests/unit/documents/documents_pdfdoc_test_properties.cmake")
include("/work/wt/devicedata/build-tsan/tests/unit/documents/documents_font_test[1]_include.cmake")
include("/work/wt/devicedata/build-tsan/tests/unit/documents/documents_font_test_properties.cmake")
