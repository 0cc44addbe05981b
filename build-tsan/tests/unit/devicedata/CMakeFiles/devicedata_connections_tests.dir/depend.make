# Empty dependencies file for devicedata_connections_tests.
# This may be replaced when dependencies are built.
