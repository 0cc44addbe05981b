# Makes the man page from the program's own --help texts (help2man), with a section for each
# subcommand that answers --help, and compresses it as Debian wants it.
#   cmake -DPROGRAM=... -DHELP2MAN=... -DOUTPUT=veltconnect.1.gz -DSUBCOMMANDS="read;export" -P manpage.cmake
get_filename_component(work ${OUTPUT} DIRECTORY)
set(include ${work}/veltconnect.h2m)
string(CONCAT text "[DESCRIPTION]\nVeltConnect reads automatic water samplers over USB or TCP/IP, keeps their data per device and\n"
         "serves its user interface as web pages on http://localhost:47234 (the next free port when that\n"
         "one is taken), shown in a window of its own on a desktop. Browsers on other computers get a\n"
         "password login first (the setting \\fBwebpass\\fR).\n")
foreach(sub ${SUBCOMMANDS})
  execute_process(COMMAND ${PROGRAM} ${sub} --help RESULT_VARIABLE rc OUTPUT_VARIABLE help ERROR_QUIET)
  if(rc EQUAL 0 AND help)
    string(REPLACE "\\" "\\e" help "${help}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
    string(APPEND text "[COMMAND ${sub}]\n.nf\n${help}.fi\n")
  endif()
endforeach()
string(APPEND text "[FILES]\n"
  ".TP\n\\fI~/.local/share/veltconnect\\fR\n"
  "The data folder: settings.xml, known connections, one folder per device, logs (with the empty file\n"
  "\\fIlogging\\fR in it), temporary report files.\n"
  ".TP\n\\fI/var/lib/veltconnect\\fR\nThe data folder of the gateway service (veltconnect.service).\n")
file(WRITE ${include} "${text}")
execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1 --name "companion program for automatic water samplers"
          --include=${include} --output=${work}/veltconnect.1 ${PROGRAM}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man failed")
endif()
execute_process(COMMAND gzip -9nf ${work}/veltconnect.1 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip failed")
endif()
