file(REMOVE_RECURSE
  "libvelt_zcodec_core.a"
)
