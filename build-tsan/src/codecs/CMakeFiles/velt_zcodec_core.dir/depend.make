# Empty dependencies file for velt_zcodec_core.
# This may be replaced when dependencies are built.
