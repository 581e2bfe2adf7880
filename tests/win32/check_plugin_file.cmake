# cmake -DOBJDUMP=<objdump> -DPLUGIN=<file.dll> -P check_plugin_file.cmake
#
# The host finds a plug-in's entry by its plain name and loads it into a
# process that has the system's DLLs and nothing else, so the file must be a
# 32-bit DLL whose only export is TORVPluginMain (no stdcall "@4", no
# leading underscore) and whose imports are system DLLs only: a libstdc++,
# libgcc or winpthread DLL would be missing on the user's machine.
if(NOT OBJDUMP OR NOT PLUGIN)
  message(FATAL_ERROR "usage: cmake -DOBJDUMP=... -DPLUGIN=... -P check_plugin_file.cmake")
endif()
execute_process(COMMAND ${OBJDUMP} -p ${PLUGIN}
  OUTPUT_VARIABLE dump ERROR_VARIABLE dump_error RESULT_VARIABLE dump_result)
if(NOT dump_result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} cannot read ${PLUGIN}: ${dump_error}")
endif()

set(faults "")
if(NOT dump MATCHES "file format pei-i386")
  list(APPEND faults "not a 32-bit x86 PE file")
endif()

string(REPLACE ";" "," dump "${dump}")
string(REPLACE "\n" ";" lines "${dump}")
set(exports "")
set(imports "")
set(in_export_names FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(in_export_names TRUE)
  elseif(in_export_names AND line MATCHES "^[ \t]+\\[ *[0-9]+\\] (.+)$")
    list(APPEND exports "${CMAKE_MATCH_1}")
  else()
    set(in_export_names FALSE)
  endif()
  if(line MATCHES "^[ \t]*DLL Name: (.+)$")
    list(APPEND imports "${CMAKE_MATCH_1}")
  endif()
endforeach()

if(NOT exports STREQUAL "TORVPluginMain")
  list(APPEND faults "exports [${exports}] instead of TORVPluginMain alone")
endif()
foreach(import IN LISTS imports)
  string(TOLOWER "${import}" name)
  if(NOT name MATCHES "^(kernel32|user32|gdi32|msvcrt|ucrtbase)\\.dll$"
     AND NOT name MATCHES "^api-ms-win-crt-[a-z0-9-]+\\.dll$")
    list(APPEND faults "imports ${import}, which is not a system DLL")
  endif()
endforeach()

if(faults)
  list(JOIN faults "\n  " report)
  message(FATAL_ERROR "${PLUGIN}:\n  ${report}")
endif()
message(STATUS "${PLUGIN}: exports TORVPluginMain alone; imports ${imports}")
