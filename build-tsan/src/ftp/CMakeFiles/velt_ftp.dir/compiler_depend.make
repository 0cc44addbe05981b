# Empty compiler generated dependencies file for velt_ftp.
# This may be replaced when dependencies are built.
