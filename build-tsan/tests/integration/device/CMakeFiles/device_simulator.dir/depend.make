# Empty dependencies file for device_simulator.
# This may be replaced when dependencies are built.
