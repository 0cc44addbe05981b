# What the Windows build (cmake/mingw-w64-x86_64.cmake) needs beside the Linux one.

# GoogleTest has no mingw build among Debian's packages: it is built here from its sources
# (Debian's googletest package), like any other library of the build.
set(VELT_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian's googletest package)")
if(NOT EXISTS ${VELT_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest's sources are not in ${VELT_GOOGLETEST_SOURCE} (install googletest)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${VELT_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The resource packer runs at build time, so it is the build machine's own program.
set(VELT_HOST_PACKRESOURCES "" CACHE FILEPATH "packresources built for the build machine")
if(CMAKE_CROSSCOMPILING AND NOT EXISTS "${VELT_HOST_PACKRESOURCES}")
  message(FATAL_ERROR "VELT_HOST_PACKRESOURCES must name packresources of a host build (scripts/build-windows makes it)")
endif()

# Windows 7 and later: WSAPoll, the condition variables of winpthreads.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)

# velt_windows_lists(<tool lists> <test lists>): the folders the Windows build takes. Every
# tool (the tool lists stay as they are): samplersim.exe has the TCP console only, without the
# pseudo-terminal and the pyftpdlib server, so the Windows tests of the USB console and of FTP
# reach the Linux build's samplersim. Of the tests, the unit and integration tests less those of
# Linux-only parts: the .deb, the X window, samplersim itself, the PostgreSQL server. The interop tests check
# outputs with Linux readers, the fuzz runs need clang's libFuzzer and the browser tests drive
# the Linux program; scripts/test-windows runs the program under Wine against those peers.
function(velt_windows_lists tools tests)
  set(t ${${tests}})
  list(FILTER t INCLUDE REGEX "/tests/(unit|integration)/")
  list(FILTER t EXCLUDE REGEX "/tests/integration/(package|browserhost|samplersim|dataout)/")
  set(${tests} ${t} PARENT_SCOPE)
endfunction()

# Test programs that cannot run on Windows, by a source file or a library they need, and why.
set(velt_windows_leftout_sources
  "processrecord_test.cpp=forks and signals child processes"
  "process_test.cpp=signals and resource limits of the program's process"
  "readstop_test.cpp=stops the program with POSIX signals"
  "childprocess_test.cpp=POSIX signals"
  "ftpclient_test.cpp=starts pyftpdlib with fork and POSIX sockets"
  "ftpsync_test.cpp=starts pyftpdlib with fork"
  "transport_test.cpp=pseudo-terminals and POSIX sockets as peers"
  "webpassword_test.cpp=libsodium, which has no Windows build here"
  "startup_test.cpp=setenv"
  "system_test.cpp=setenv and XDG folders"
  "updater_test.cpp=setenv and dfu-util stand-in scripts"
  "schedule_test.cpp=setenv"
  "attempts_test.cpp=POSIX file modes through stat")
set(velt_windows_leftout_libs
  "samplersim_launcher=the launcher starts samplersim with posix_spawn and pipes"
  "device_testpeers=peers on pseudo-terminals and POSIX sockets")

# Test cases that check Linux behaviour: labelled "posixonly", which scripts/test-windows
# leaves out (and counts).
set(velt_windows_posixonly_cases
  "Files.CopyReplacesTheTargetAndNeverWritesThroughIt=symbolic links"
  "Files.PrivateAndSharedModesAndNoTemporaryFileLeft=POSIX file modes"
  "Files.FindFileSortsCaseInsensitively=the folders of /"
  "Settings.SaveAndLoadThroughTheFile=POSIX file modes"
  "devicefolder.anolderfoldermergesintothefolderofthesameserialwithoutlosingarecord=POSIX file modes"
  "platformfs.mountpointsofamounttable=the Linux mount table"
  "platformfs.thetoplistsitsfolders=the folders of /"
  "widgettest.folderobjectwalksdirectories=the folders of /"
  "connections.keyfileisprivateandwithoutkeynopasswordisstored=the key file (DPAPI seals for the user)"
  "connections.anotherkeydoesnotopenthepassword=the key file (DPAPI seals for the user)"
  "connections.akeythatcannotbereadiskeptandsoarethesealedpasswords=the key file (DPAPI seals for the user)"
  "connections.boxesopenedtogetheronafreshfolderagreeonthekey=the key file (DPAPI seals for the user)"
  "FontRaster.CourierNewIsLiberationMonoInMonochrome=fontconfig's substitutes"
  "FontGlyphs.StylesAndTerminalCodePage=Wine draws Liberation Sans bold with the regular widths"
  "httptest.missingpicturesarewhiteandothernamesarenotfound=checks pictures with Linux's python3 through system()"
  "metrics.textparsesasprometheus=parses with Linux's python3 prometheus-client through popen()"
  "metricsserver.localclientsonly=parses with Linux's python3 prometheus-client through popen()"
  "seenmarks.keptprivatelyandreadback=POSIX file modes"
  "apitokens.storekeepsonlyhashesinaprivatefileandreadsbackwhatitwrote=POSIX file modes")

# velt_windows_leftout(<name> <sources var> <libs>): takes the left-out files out of the
# sources (and all of them when a library is left out), noting each with its reason.
function(velt_windows_leftout name sourcesvar libs)
  set(kept "")
  foreach(entry ${velt_windows_leftout_libs})
    string(REGEX REPLACE "=.*" "" lib "${entry}")
    if(lib IN_LIST libs)
      string(REGEX REPLACE "^[^=]*=" "" reason "${entry}")
      set_property(GLOBAL APPEND PROPERTY velt_windows_leftout "${name}: ${reason}")
      set(${sourcesvar} "" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  foreach(src ${${sourcesvar}})
    get_filename_component(srcname ${src} NAME)
    set(reason "")
    foreach(entry ${velt_windows_leftout_sources})
      string(REGEX REPLACE "=.*" "" file "${entry}")
      if(srcname STREQUAL file)
        string(REGEX REPLACE "^[^=]*=" "" reason "${entry}")
      endif()
    endforeach()
    if(reason)
      set_property(GLOBAL APPEND PROPERTY velt_windows_leftout "${name} (${srcname}): ${reason}")
    else()
      list(APPEND kept ${src})
    endif()
  endforeach()
  set(${sourcesvar} "${kept}" PARENT_SCOPE)
endfunction()

# After every folder: libraries only the left-out tests use stay unbuilt, and the list of
# left-out programs is written for scripts/test-windows.
function(velt_windows_finish)
  if(TARGET device_testpeers)
    set_target_properties(device_testpeers PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  get_property(leftout GLOBAL PROPERTY velt_windows_leftout)
  string(REPLACE ";" "\n" leftout "${leftout}")
  file(WRITE ${CMAKE_BINARY_DIR}/windows-leftout.txt "${leftout}\n")
endfunction()

# Without debugging information unless asked for: under Wine nothing reads it, the installer
# strips it anyway, and a cold build then takes about 12 % less CPU time (662 s against 583 s of
# user and system time on 15 cores, together with the linker below).
option(VELT_WINDOWS_DEBUGINFO "debugging information in the Windows build" OFF)
if(NOT VELT_WINDOWS_DEBUGINFO)
  add_compile_options(-g0)
endif()
# LLVM's linker (it takes mingw's options) links the large test programs in about half the time
# of binutils' (veltconnect.exe with debugging information: 3.0-4.3 s against 5.2-7.0 s).
find_program(VELT_LLD ld.lld)
if(VELT_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# The formats are checked by the Linux build: mingw's GCC takes printf attributes for the
# Microsoft runtime's, whose formats lack %zu, while the program uses mingw's own printf.
add_compile_options(-Wno-format)

# nlohmann-json is header only: the Windows build takes Debian's headers through a folder that
# holds nothing else (all of /usr/include would bring Linux's C headers in).
set(velt_json_headers ${CMAKE_BINARY_DIR}/hostheaders)
if(EXISTS /usr/include/nlohmann/json.hpp)
  file(MAKE_DIRECTORY ${velt_json_headers})
  file(CREATE_LINK /usr/include/nlohmann ${velt_json_headers}/nlohmann SYMBOLIC)
  file(WRITE ${CMAKE_BINARY_DIR}/nlohmann_json/nlohmann_jsonConfig.cmake
    "if(NOT TARGET nlohmann_json::nlohmann_json)\n"
    "  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)\n"
    "  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${velt_json_headers})\n"
    "endif()\n")
  file(COPY /usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake DESTINATION ${CMAKE_BINARY_DIR}/nlohmann_json)
  set(nlohmann_json_DIR ${CMAKE_BINARY_DIR}/nlohmann_json CACHE PATH "" FORCE)
endif()
