# torv_add_plugin(NAME ENTRY source LIBRARIES lib...): a host plug-in, loaded
# by its file name (Kestrune.so on Linux, Kestrune.dll on Windows) and
# exporting TORVPluginMain alone.  ENTRY is the source that defines it.
function(torv_add_plugin name)
  cmake_parse_arguments(PLUGIN "" "ENTRY" "LIBRARIES" ${ARGN})
  add_library(${name} MODULE ${PLUGIN_ENTRY})
  target_link_libraries(${name} PRIVATE ${PLUGIN_LIBRARIES} torv_options)
  set_target_properties(${name} PROPERTIES PREFIX "")
  if(WIN32)
    set_target_properties(${name} PROPERTIES SUFFIX ".dll")
    target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++
      -Wl,--exclude-all-symbols)
  else()
    set_target_properties(${name} PROPERTIES SUFFIX ".so")
    # libstdc++ gives its template instances default visibility; the version
    # script keeps them, and everything else, out of the dynamic table.
    target_link_options(${name} PRIVATE
      -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/plugin_exports.map
      -Wl,--exclude-libs,ALL)
  endif()
endfunction()
