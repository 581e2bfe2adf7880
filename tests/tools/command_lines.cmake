# cmake -DINSPECT=... -DDOCGEN=... -DKESTRUNE=... -DDOCS=... -P command_lines.cmake
#
# Each case: a command line (through /bin/sh, for the redirection), the exit
# status it must give and a text that its output must hold.
cmake_minimum_required(VERSION 3.25)
foreach(variable INSPECT DOCGEN KESTRUNE DOCS)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

function(expect name command status saying)
  execute_process(COMMAND /bin/sh -c "${command}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result STREQUAL status)
    message(SEND_ERROR "case ${name}: exit ${result}, not ${status}\n${output}")
  endif()
  string(FIND "${output}" "${saying}" at)
  if(at EQUAL -1)
    message(SEND_ERROR "case ${name}: no \"${saying}\" in:\n${output}")
  endif()
endfunction()

expect(inspect_help "'${INSPECT}' --help" 0 "usage: torv-inspect PLUGIN-FILE")
expect(inspect_unknown_option "'${INSPECT}' --frobnicate" 2
  "torv-inspect: unknown option \"--frobnicate\"")
expect(inspect_two_files "'${INSPECT}' a b" 2 "usage: torv-inspect")
expect(inspect_lists "'${INSPECT}' '${KESTRUNE}'" 0 "interface version")
expect(inspect_full_disk "'${INSPECT}' '${KESTRUNE}' >/dev/full" 1
  "torv-inspect: cannot write to standard output: No space left on device")
expect(docgen_help "'${DOCGEN}' --help" 0 "usage: torv-docgen --check")
expect(docgen_unknown_option "'${DOCGEN}' --frobnicate '${DOCS}' '${KESTRUNE}'" 2
  "usage: torv-docgen")
expect(docgen_full_disk "'${DOCGEN}' --help >/dev/full" 2
  "torv-docgen: cannot write to standard output: No space left on device")
