# Empty compiler generated dependencies file for documents_makefixtures.
# This may be replaced when dependencies are built.
