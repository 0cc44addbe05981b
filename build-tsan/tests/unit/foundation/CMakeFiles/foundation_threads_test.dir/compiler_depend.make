# Empty compiler generated dependencies file for foundation_threads_test.
# This may be replaced when dependencies are built.
