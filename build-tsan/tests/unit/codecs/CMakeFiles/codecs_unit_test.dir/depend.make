# Empty dependencies file for codecs_unit_test.
# This may be replaced when dependencies are built.
