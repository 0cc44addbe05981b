file(REMOVE_RECURSE
  "libvelt_codecs.a"
)
