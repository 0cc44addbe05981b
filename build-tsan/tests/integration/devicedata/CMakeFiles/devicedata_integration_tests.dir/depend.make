# Empty dependencies file for devicedata_integration_tests.
# This may be replaced when dependencies are built.
