file(REMOVE_RECURSE
  "libdevice_testpeers.a"
)
