if(DEFINED ftp_integration_tests_TESTS)
  set_tests_properties(${ftp_integration_tests_TESTS} PROPERTIES
    LABELS "integration" TIMEOUT 300
    ENVIRONMENT "VELT_SOURCE_DIR=/work/wt/devicedata;VELT_BINARY_DIR=/work/wt/devicedata/build-tsan")
endif()
