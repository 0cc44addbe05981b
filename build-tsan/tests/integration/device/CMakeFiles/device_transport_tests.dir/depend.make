# Empty dependencies file for device_transport_tests.
# This may be replaced when dependencies are built.
