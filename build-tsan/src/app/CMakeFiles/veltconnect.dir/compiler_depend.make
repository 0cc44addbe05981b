# Empty compiler generated dependencies file for veltconnect.
# This may be replaced when dependencies are built.
