# Empty dependencies file for velt_documents.
# This may be replaced when dependencies are built.
