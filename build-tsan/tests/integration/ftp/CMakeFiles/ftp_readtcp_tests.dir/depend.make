# Empty dependencies file for ftp_readtcp_tests.
# This may be replaced when dependencies are built.
