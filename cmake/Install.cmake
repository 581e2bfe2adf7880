# `cmake --install`: the host emulator as a kit for plug-in authors (headers,
# the static emulator library, the platform library it and the plug-ins
# need, a CMake package and a pkg-config file), the two plug-ins and the
# programs.  Every path between them is relative ($ORIGIN), so that the
# installed tree works wherever it is moved, and a plug-in copied into a
# host's plug-ins folder with the platform library beside it finds it there.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TORV_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/torv)
set(TORV_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TorvEmulator)
file(RELATIVE_PATH TORV_LIB_FROM_BIN ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})

# Libraries and plug-ins share one folder ($ORIGIN, for every target); the
# installed programs look in the library folder from their own as well.
foreach(program kestrune-play torv-inspect)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES
      INSTALL_RPATH "$ORIGIN:$ORIGIN/${TORV_LIB_FROM_BIN}")
  endif()
endforeach()

install(TARGETS host_emulator torvplatform EXPORT TorvEmulatorTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${TORV_INCLUDE_DIR})
install(TARGETS torvblocks LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS Kestrune Morvane LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS torv-inspect RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET kestrune-play)
  install(TARGETS kestrune-play RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The emulator's public headers and those they include, at their paths in
# the tree ("emulator/host_emulator.h").
foreach(header emulator/host_emulator.h emulator/declaration.h emulator/ledger.h
               emulator/pixel_surface.h
               host/host_abi.h platform/win32.h platform/win32_stand_in.h)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${TORV_INCLUDE_DIR}/${folder})
endforeach()

install(EXPORT TorvEmulatorTargets NAMESPACE TorvEmulator::
  FILE TorvEmulatorTargets.cmake DESTINATION ${TORV_PACKAGE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TorvEmulatorConfig.cmake.in
  ${CMAKE_BINARY_DIR}/TorvEmulatorConfig.cmake INSTALL_DESTINATION ${TORV_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/TorvEmulatorConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/TorvEmulatorConfig.cmake
  ${CMAKE_BINARY_DIR}/TorvEmulatorConfigVersion.cmake DESTINATION ${TORV_PACKAGE_DIR})

file(RELATIVE_PATH TORV_PREFIX_FROM_PKGCONFIG
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(${PROJECT_SOURCE_DIR}/cmake/torv-emulator.pc.in
  ${CMAKE_BINARY_DIR}/torv-emulator.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/torv-emulator.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
