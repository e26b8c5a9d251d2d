# Run as a script (cmake -DPYX=... -DOUT=... -P command_help.cmake): writes
# a help2man include file whose COMMANDS section holds "pyx COMMAND --help"
# for every command "pyx --help" lists, so the man page shows each
# command's options as the program itself prints them.
execute_process(COMMAND ${PYX} --help OUTPUT_VARIABLE main RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pyx --help failed (${rc})")
endif()
string(REGEX MATCH "\nCommands:\n(  [a-z0-9-]+ [^\n]*\n)+" block "${main}")
string(REGEX MATCHALL "\n  [a-z0-9-]+ " names "${block}")
set(text "[COMMANDS]\n")
foreach(name ${names})
  string(STRIP "${name}" name)
  execute_process(COMMAND ${PYX} ${name} --help OUTPUT_VARIABLE help
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pyx ${name} --help failed (${rc})")
  endif()
  # roff: a backslash is \e, a line may not start with a dot or quote.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND text ".SS \"pyx ${name}\"\n.nf\n${help}.fi\n")
endforeach()
string(APPEND text "[SEE ALSO]\n.BR npki-keygen (1)\n")
file(WRITE ${OUT} "${text}")
