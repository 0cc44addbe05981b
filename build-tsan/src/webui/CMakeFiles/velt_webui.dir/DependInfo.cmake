
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/devicedata/src/webui/clientscript.cpp" "src/webui/CMakeFiles/velt_webui.dir/clientscript.cpp.o" "gcc" "src/webui/CMakeFiles/velt_webui.dir/clientscript.cpp.o.d"
  "/work/wt/devicedata/src/webui/httpreply.cpp" "src/webui/CMakeFiles/velt_webui.dir/httpreply.cpp.o" "gcc" "src/webui/CMakeFiles/velt_webui.dir/httpreply.cpp.o.d"
  "/work/wt/devicedata/src/webui/httprequest.cpp" "src/webui/CMakeFiles/velt_webui.dir/httprequest.cpp.o" "gcc" "src/webui/CMakeFiles/velt_webui.dir/httprequest.cpp.o.d"
  "/work/wt/devicedata/src/webui/webenv.cpp" "src/webui/CMakeFiles/velt_webui.dir/webenv.cpp.o" "gcc" "src/webui/CMakeFiles/velt_webui.dir/webenv.cpp.o.d"
  "/work/wt/devicedata/src/webui/webescape.cpp" "src/webui/CMakeFiles/velt_webui.dir/webescape.cpp.o" "gcc" "src/webui/CMakeFiles/velt_webui.dir/webescape.cpp.o.d"
  "/work/wt/devicedata/src/webui/webevents.cpp" "src/webui/CMakeFiles/velt_webui.dir/webevents.cpp.o" "gcc" "src/webui/CMakeFiles/velt_webui.dir/webevents.cpp.o.d"
  "/work/wt/devicedata/src/webui/webfolder.cpp" "src/webui/CMakeFiles/velt_webui.dir/webfolder.cpp.o" "gcc" "src/webui/CMakeFiles/velt_webui.dir/webfolder.cpp.o.d"
  "/work/wt/devicedata/src/webui/webmenu.cpp" "src/webui/CMakeFiles/velt_webui.dir/webmenu.cpp.o" "gcc" "src/webui/CMakeFiles/velt_webui.dir/webmenu.cpp.o.d"
  "/work/wt/devicedata/src/webui/webobject.cpp" "src/webui/CMakeFiles/velt_webui.dir/webobject.cpp.o" "gcc" "src/webui/CMakeFiles/velt_webui.dir/webobject.cpp.o.d"
  "/work/wt/devicedata/src/webui/webpage.cpp" "src/webui/CMakeFiles/velt_webui.dir/webpage.cpp.o" "gcc" "src/webui/CMakeFiles/velt_webui.dir/webpage.cpp.o.d"
  "/work/wt/devicedata/src/webui/webpictures.cpp" "src/webui/CMakeFiles/velt_webui.dir/webpictures.cpp.o" "gcc" "src/webui/CMakeFiles/velt_webui.dir/webpictures.cpp.o.d"
  "/work/wt/devicedata/src/webui/webrender.cpp" "src/webui/CMakeFiles/velt_webui.dir/webrender.cpp.o" "gcc" "src/webui/CMakeFiles/velt_webui.dir/webrender.cpp.o.d"
  "/work/wt/devicedata/src/webui/webreply.cpp" "src/webui/CMakeFiles/velt_webui.dir/webreply.cpp.o" "gcc" "src/webui/CMakeFiles/velt_webui.dir/webreply.cpp.o.d"
  "/work/wt/devicedata/src/webui/webresources.cpp" "src/webui/CMakeFiles/velt_webui.dir/webresources.cpp.o" "gcc" "src/webui/CMakeFiles/velt_webui.dir/webresources.cpp.o.d"
  "/work/wt/devicedata/src/webui/webserver.cpp" "src/webui/CMakeFiles/velt_webui.dir/webserver.cpp.o" "gcc" "src/webui/CMakeFiles/velt_webui.dir/webserver.cpp.o.d"
  "/work/wt/devicedata/src/webui/websession.cpp" "src/webui/CMakeFiles/velt_webui.dir/websession.cpp.o" "gcc" "src/webui/CMakeFiles/velt_webui.dir/websession.cpp.o.d"
  "/work/wt/devicedata/src/webui/webtranslate.cpp" "src/webui/CMakeFiles/velt_webui.dir/webtranslate.cpp.o" "gcc" "src/webui/CMakeFiles/velt_webui.dir/webtranslate.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/devicedata/build-tsan/src/codecs/CMakeFiles/velt_codecs.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/foundation/CMakeFiles/velt_foundation.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/codecs/CMakeFiles/velt_zcodec_core.dir/DependInfo.cmake"
  "/work/wt/devicedata/build-tsan/src/platform/CMakeFiles/velt_platform.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
