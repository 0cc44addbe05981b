# Empty dependencies file for velt_codecs.
# This may be replaced when dependencies are built.
