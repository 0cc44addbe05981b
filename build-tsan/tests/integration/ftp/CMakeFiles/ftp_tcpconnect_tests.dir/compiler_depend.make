# Empty compiler generated dependencies file for ftp_tcpconnect_tests.
# This may be replaced when dependencies are built.
