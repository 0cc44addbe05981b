file(REMOVE_RECURSE
  "libvelt_platform.a"
)
