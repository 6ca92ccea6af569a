# Gathers the --help of each of movrakit's subcommands into a help2man include file, one
# subsection a subcommand, the text as the program prints it. The subcommands are the ones
# `movrakit --help` lists under "Commands:", so a new one in movrakit's table is in the manual
# page without a word here. Run with -DPROGRAM=movrakit's path and -DOUTPUT=the include file.
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE top RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "movrakit --help failed: ${status}")
endif()
string(REGEX MATCH "\nCommands:\n(  [^\n]*\n)+" listed "${top}")
string(REGEX MATCHALL "\n  [a-z-]+" commands "${listed}")
if(NOT commands)
  message(FATAL_ERROR "movrakit --help lists no commands")
endif()

set(text "[COMMANDS IN FULL]\n")
foreach(command ${commands})
  string(STRIP "${command}" command)
  execute_process(COMMAND ${PROGRAM} ${command} --help OUTPUT_VARIABLE help
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "movrakit ${command} --help failed: ${status}")
  endif()
  # roff takes a backslash as an escape and a line that starts with a dot or a quote as a
  # request: each is made plain text.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND text ".SS \"movrakit ${command}\"\n.nf\n${help}.fi\n")
endforeach()
file(WRITE ${OUTPUT} "${text}")
