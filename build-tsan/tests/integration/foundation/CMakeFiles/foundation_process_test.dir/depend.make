# Empty dependencies file for foundation_process_test.
# This may be replaced when dependencies are built.
