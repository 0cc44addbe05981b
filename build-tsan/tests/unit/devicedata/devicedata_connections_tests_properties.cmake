if(DEFINED devicedata_connections_tests_TESTS)
  set_tests_properties(${devicedata_connections_tests_TESTS} PROPERTIES
    LABELS "unit;tsan" TIMEOUT 300
    ENVIRONMENT "VELT_SOURCE_DIR=/work/wt/devicedata;VELT_BINARY_DIR=/work/wt/devicedata/build-tsan")
endif()
