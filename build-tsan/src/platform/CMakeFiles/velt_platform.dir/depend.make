# Empty dependencies file for velt_platform.
# This may be replaced when dependencies are built.
