# Empty compiler generated dependencies file for devicedata_unit_tests.
# This may be replaced when dependencies are built.
