# Empty compiler generated dependencies file for webui_idle_tests.
# This may be replaced when dependencies are built.
