if(DEFINED devicedata_readcommand_tests_TESTS)
  set_tests_properties(${devicedata_readcommand_tests_TESTS} PROPERTIES
    LABELS "integration" TIMEOUT 300
    ENVIRONMENT "VELT_SOURCE_DIR=/work/wt/devicedata;VELT_BINARY_DIR=/work/wt/devicedata/build-tsan")
endif()
