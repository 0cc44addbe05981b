# Empty compiler generated dependencies file for documents_celltable_test.
# This may be replaced when dependencies are built.
