# Empty compiler generated dependencies file for zfilepack.
# This may be replaced when dependencies are built.
