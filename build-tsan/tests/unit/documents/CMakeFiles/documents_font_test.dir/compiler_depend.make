# Empty compiler generated dependencies file for documents_font_test.
# This may be replaced when dependencies are built.
