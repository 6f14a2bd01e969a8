# Run by cmake --install (see Install.cmake): writes the application's
# desktop entry for the prefix being installed into and installs it under
# share/applications, where file(INSTALL) adds it to install_manifest.txt.

set(program "${CMAKE_INSTALL_PREFIX}/${VANTREL_INSTALL_BINDIR}/vantrel")
if(IS_ABSOLUTE "${VANTREL_INSTALL_BINDIR}")
  set(program "${VANTREL_INSTALL_BINDIR}/vantrel")
endif()
# Exec as the Desktop Entry rules quote an argument: inside double quotes
# with \, ", ` and $ escaped, % written %%, and the whole value escaped as a
# string (each \ doubled), so any folder name starts the program.
string(REPLACE "\\" "\\\\" quoted "${program}")
foreach(reserved IN ITEMS "\"" "`" "$")
  string(REPLACE "${reserved}" "\\${reserved}" quoted "${quoted}")
endforeach()
string(REPLACE "%" "%%" quoted "${quoted}")
string(REPLACE "\\" "\\\\" VANTREL_EXEC "\"${quoted}\"")

configure_file("${VANTREL_DESKTOP_TEMPLATE}" "${VANTREL_DESKTOP_STAGE}/local.vantrel.mac.desktop" @ONLY)
set(applications "${CMAKE_INSTALL_PREFIX}/${VANTREL_INSTALL_DATADIR}/applications")
if(IS_ABSOLUTE "${VANTREL_INSTALL_DATADIR}")
  set(applications "${VANTREL_INSTALL_DATADIR}/applications")
endif()
file(INSTALL DESTINATION "${applications}" TYPE FILE FILES "${VANTREL_DESKTOP_STAGE}/local.vantrel.mac.desktop")
