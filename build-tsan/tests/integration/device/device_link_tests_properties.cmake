if(DEFINED device_link_tests_TESTS)
  set_tests_properties(${device_link_tests_TESTS} PROPERTIES
    LABELS "integration;tsan" TIMEOUT 300
    ENVIRONMENT "VELT_SOURCE_DIR=/work/wt/devicedata;VELT_BINARY_DIR=/work/wt/devicedata/build-tsan")
endif()
