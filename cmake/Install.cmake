# What cmake --install puts under its prefix (README, Installing): the
# program, stripped of its debug information; its desktop entry, so the
# desktop's application menu lists it; and its icon, drawn from the tray
# glyph when the build runs (tools/IconRender.cpp). All of it is the one
# component "vantrel": the installation test installs that alone, so its
# manifest (install_manifest_vantrel.txt) leaves a user's
# install_manifest.txt alone.
include(GNUInstallDirs)

set(VANTREL_ICON_NAME vantrel)
set(VANTREL_ICON_SIZES 16 22 24 32 48 64 128 256)
set(VANTREL_ICON_FOLDER "${PROJECT_BINARY_DIR}/icons/hicolor")
set(glyph "${PROJECT_SOURCE_DIR}/src/editor/symbols/MenuBarIcon.svg")
set(icon_files "${VANTREL_ICON_FOLDER}/scalable/apps/${VANTREL_ICON_NAME}.svg")
foreach(size IN LISTS VANTREL_ICON_SIZES)
  list(APPEND icon_files "${VANTREL_ICON_FOLDER}/${size}x${size}/apps/${VANTREL_ICON_NAME}.png")
endforeach()
add_custom_command(OUTPUT ${icon_files}
  COMMAND vantrel-icon-render "${glyph}" "${VANTREL_ICON_FOLDER}" ${VANTREL_ICON_NAME} ${VANTREL_ICON_SIZES}
  DEPENDS vantrel-icon-render "${glyph}"
  COMMENT "Drawing the application icon from the tray glyph")
add_custom_target(vantrel_icons DEPENDS ${icon_files})
# Built with the application, so an installation after scripts/run has them.
add_dependencies(vantrel vantrel_icons)

# Stripped as with --strip: the debug information is most of the program's
# size and of no use to someone running it.
install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)" COMPONENT vantrel)
install(TARGETS vantrel RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT vantrel)
install(DIRECTORY "${VANTREL_ICON_FOLDER}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons" COMPONENT vantrel)
# The entry's Exec names the program where this installation puts it, which
# is known only once the prefix is: the script writes it then, from the
# template the autostart entry is written from too.
install(CODE "set(VANTREL_DESKTOP_TEMPLATE \"${PROJECT_SOURCE_DIR}/src/settings/local.vantrel.mac.desktop.in\")
  set(VANTREL_INSTALL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(VANTREL_INSTALL_DATADIR \"${CMAKE_INSTALL_DATADIR}\")" COMPONENT vantrel)
install(SCRIPT "${PROJECT_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake" COMPONENT vantrel)

# cmake --install lists what it installed in the build folder
# (install_manifest.txt, install_manifest_vantrel.txt for the component),
# writing into the file that is there. Made here, by the user who builds,
# the lists stay that user's when a system-wide installation (sudo) writes
# them, so that user's next build and scripts/run go on.
foreach(manifest IN ITEMS install_manifest.txt install_manifest_vantrel.txt)
  if(NOT EXISTS "${PROJECT_BINARY_DIR}/${manifest}")
    file(TOUCH "${PROJECT_BINARY_DIR}/${manifest}")
  endif()
endforeach()
