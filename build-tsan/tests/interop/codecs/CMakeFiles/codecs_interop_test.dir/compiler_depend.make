# Empty compiler generated dependencies file for codecs_interop_test.
# This may be replaced when dependencies are built.
