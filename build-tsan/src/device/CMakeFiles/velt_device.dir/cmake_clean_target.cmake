file(REMOVE_RECURSE
  "libvelt_device.a"
)
