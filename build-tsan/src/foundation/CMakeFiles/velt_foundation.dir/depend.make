# Empty dependencies file for velt_foundation.
# This may be replaced when dependencies are built.
