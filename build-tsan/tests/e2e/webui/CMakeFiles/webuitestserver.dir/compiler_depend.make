# Empty compiler generated dependencies file for webuitestserver.
# This may be replaced when dependencies are built.
