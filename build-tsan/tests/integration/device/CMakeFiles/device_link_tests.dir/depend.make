# Empty dependencies file for device_link_tests.
# This may be replaced when dependencies are built.
