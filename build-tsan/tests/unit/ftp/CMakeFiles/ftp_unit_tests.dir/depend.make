# Empty dependencies file for ftp_unit_tests.
# This may be replaced when dependencies are built.
