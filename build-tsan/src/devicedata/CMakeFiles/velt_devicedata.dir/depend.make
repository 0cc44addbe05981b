# Empty dependencies file for velt_devicedata.
# This may be replaced when dependencies are built.
