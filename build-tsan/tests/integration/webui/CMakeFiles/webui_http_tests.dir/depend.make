# Empty dependencies file for webui_http_tests.
# This may be replaced when dependencies are built.
