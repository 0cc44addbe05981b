# Empty compiler generated dependencies file for samplersim_console_test.
# This may be replaced when dependencies are built.
