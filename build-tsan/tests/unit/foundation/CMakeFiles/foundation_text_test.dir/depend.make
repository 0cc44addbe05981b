# Empty dependencies file for foundation_text_test.
# This may be replaced when dependencies are built.
