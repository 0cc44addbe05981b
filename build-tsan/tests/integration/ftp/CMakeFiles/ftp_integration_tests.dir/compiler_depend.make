# Empty compiler generated dependencies file for ftp_integration_tests.
# This may be replaced when dependencies are built.
