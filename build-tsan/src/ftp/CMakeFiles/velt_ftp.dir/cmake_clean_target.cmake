file(REMOVE_RECURSE
  "libvelt_ftp.a"
)
