file(REMOVE_RECURSE
  "libvelt_app.a"
)
