if(DEFINED webui_idle_tests_TESTS)
  set_tests_properties(${webui_idle_tests_TESTS} PROPERTIES
    LABELS "integration" TIMEOUT 400
    ENVIRONMENT "VELT_SOURCE_DIR=/work/wt/devicedata;VELT_BINARY_DIR=/work/wt/devicedata/build-tsan")
endif()
