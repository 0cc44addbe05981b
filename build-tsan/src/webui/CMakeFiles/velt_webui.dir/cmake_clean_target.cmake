file(REMOVE_RECURSE
  "libvelt_webui.a"
)
