file(REMOVE_RECURSE
  "libvelt_devicedata.a"
)
