# Empty dependencies file for devicedata_readcommand_tests.
# This may be replaced when dependencies are built.
