# Empty dependencies file for device_thread_tests.
# This may be replaced when dependencies are built.
