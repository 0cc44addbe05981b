# Empty dependencies file for device_testpeers.
# This may be replaced when dependencies are built.
