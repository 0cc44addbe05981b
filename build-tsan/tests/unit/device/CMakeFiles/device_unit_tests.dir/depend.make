# Empty dependencies file for device_unit_tests.
# This may be replaced when dependencies are built.
