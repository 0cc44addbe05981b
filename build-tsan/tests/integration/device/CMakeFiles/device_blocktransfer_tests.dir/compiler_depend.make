# Empty compiler generated dependencies file for device_blocktransfer_tests.
# This may be replaced when dependencies are built.
