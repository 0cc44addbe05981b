file(REMOVE_RECURSE
  "libvelt_documents.a"
)
