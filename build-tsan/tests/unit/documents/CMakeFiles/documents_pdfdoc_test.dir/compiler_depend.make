# Empty compiler generated dependencies file for documents_pdfdoc_test.
# This may be replaced when dependencies are built.
