# cmake -DINSPECT=... -DDOCGEN=... -DKESTRUNE=... -DDOCS=... -P command_lines.cmake
#
# Each case: a command line (through /bin/sh, for the redirection), the exit
# status it must give and a text that its output must hold.  No output may
# hold an escape character: what the tools print from a file name, a word of
# the command line or a plug-in comes out escaped.
cmake_minimum_required(VERSION 3.25)
foreach(variable INSPECT DOCGEN KESTRUNE DOCS WORK)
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
  string(ASCII 27 escape)
  string(FIND "${output}" "${escape}" at)
  if(NOT at EQUAL -1)
    message(SEND_ERROR "case ${name}: an escape character in:\n${output}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/junk.so "not a library\n")
# Kestrune with an escape character in an event's declaration, same length.
execute_process(COMMAND /bin/sh -c
  "cp '${KESTRUNE}' '${WORK}/odd.so' && at=$(grep -obUa 's2 as Sprite)' '${KESTRUNE}' | head -n 1 | cut -d: -f1) && printf '\\033' | dd of='${WORK}/odd.so' bs=1 seek=$((at + 11)) conv=notrunc 2>/dev/null"
  RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "cannot make ${WORK}/odd.so")
endif()

expect(inspect_help "'${INSPECT}' --help" 0 "usage: torv-inspect PLUGIN-FILE")
expect(inspect_unknown_option "'${INSPECT}' --frobnicate" 2
  "torv-inspect: unknown option \"--frobnicate\"")
expect(inspect_unknown_option_escaped "'${INSPECT}' \"$(printf -- '--x\\033')\"" 2
  "torv-inspect: unknown option \"--x\\x1b\"")
expect(inspect_name_escaped
  "n=\"$(printf '${WORK}/e\\033[31mred\\nline.so')\" && cp '${KESTRUNE}' \"$n\" && '${INSPECT}' \"$n\""
  0 "\"${WORK}/e\\x1b[31mred\\x0aline.so\": interface version")
expect(inspect_refusal_name_escaped
  "n=\"$(printf '${WORK}/bad\\033.so')\" && cp '${WORK}/junk.so' \"$n\" && '${INSPECT}' \"$n\""
  1 "torv-inspect: not a loadable plug-in: \"${WORK}/bad\\x1b.so\": not an ELF file")
expect(inspect_plugin_string_escaped "'${INSPECT}' '${WORK}/odd.so'" 0
  "    event    \"Collision(s1 as Sprite, s2 as Sprit\\x1b)\" (id ")
expect(inspect_two_files "'${INSPECT}' a b" 2 "usage: torv-inspect")
expect(inspect_lists "'${INSPECT}' '${KESTRUNE}'" 0 "interface version")
expect(inspect_full_disk "'${INSPECT}' '${KESTRUNE}' >/dev/full" 1
  "torv-inspect: cannot write to standard output: No space left on device")
expect(docgen_help "'${DOCGEN}' --help" 0 "usage: torv-docgen --check")
expect(docgen_unknown_option "'${DOCGEN}' --frobnicate '${DOCS}' '${KESTRUNE}'" 2
  "usage: torv-docgen")
expect(docgen_unknown_option_named "'${DOCGEN}' --frobnicate '${DOCS}' '${KESTRUNE}'" 2
  "torv-docgen: unknown option \"--frobnicate\"")
expect(docgen_help_exit_status "'${DOCGEN}' --help" 0 "Exit status: 0 in sync")
expect(docgen_name_escaped "'${DOCGEN}' --check '${DOCS}' \"$(printf '/no\\033t')\"" 2
  "torv-docgen: no plug-in file at \"/no\\x1bt\"")
expect(docgen_names_the_file_once "'${DOCGEN}' --check '${DOCS}' '${WORK}/junk.so'" 2
  "torv-docgen: not a loadable plug-in: ${WORK}/junk.so: not an ELF file")
expect(docgen_full_disk "'${DOCGEN}' --help >/dev/full" 2
  "torv-docgen: cannot write to standard output: No space left on device")
