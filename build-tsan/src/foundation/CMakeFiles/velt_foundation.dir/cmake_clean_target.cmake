file(REMOVE_RECURSE
  "libvelt_foundation.a"
)
