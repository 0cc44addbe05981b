file(REMOVE_RECURSE
  "libdevice_simulator.a"
)
