# Empty compiler generated dependencies file for samplersim.
# This may be replaced when dependencies are built.
