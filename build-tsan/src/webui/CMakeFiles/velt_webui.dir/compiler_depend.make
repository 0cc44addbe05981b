# Empty compiler generated dependencies file for velt_webui.
# This may be replaced when dependencies are built.
