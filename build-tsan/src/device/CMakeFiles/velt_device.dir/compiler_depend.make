# Empty compiler generated dependencies file for velt_device.
# This may be replaced when dependencies are built.
