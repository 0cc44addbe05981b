# Empty dependencies file for webui_unit_tests.
# This may be replaced when dependencies are built.
