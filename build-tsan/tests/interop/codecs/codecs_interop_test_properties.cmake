if(DEFINED codecs_interop_test_TESTS)
  set_tests_properties(${codecs_interop_test_TESTS} PROPERTIES
    LABELS "interop" TIMEOUT 300
    ENVIRONMENT "VELT_SOURCE_DIR=/work/wt/devicedata;VELT_BINARY_DIR=/work/wt/devicedata/build-tsan")
endif()
