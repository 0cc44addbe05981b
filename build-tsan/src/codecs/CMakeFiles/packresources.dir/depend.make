# Empty dependencies file for packresources.
# This may be replaced when dependencies are built.
