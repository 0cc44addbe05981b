if(DEFINED codecs_unit_test_TESTS)
  set_tests_properties(${codecs_unit_test_TESTS} PROPERTIES
    LABELS "unit" TIMEOUT 300
    ENVIRONMENT "VELT_SOURCE_DIR=/work/wt/devicedata;VELT_BINARY_DIR=/work/wt/devicedata/build-tsan")
endif()
