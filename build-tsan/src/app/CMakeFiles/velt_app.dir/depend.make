# Empty dependencies file for velt_app.
# This may be replaced when dependencies are built.
