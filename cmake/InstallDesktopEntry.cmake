# Run by cmake --install (see Install.cmake): writes the application's
# desktop entry for the prefix being installed into straight to its place
# under share/applications, and lists it in the installation's manifest as
# file(INSTALL) lists what it installs. Nothing is written into the build
# folder on the way, where a system-wide installation (sudo) would leave
# files of root's that the user's next build cannot replace.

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

file(READ "${VANTREL_DESKTOP_TEMPLATE}" template)
string(CONFIGURE "${template}" entry @ONLY)
set(applications "${CMAKE_INSTALL_PREFIX}/${VANTREL_INSTALL_DATADIR}/applications")
if(IS_ABSOLUTE "${VANTREL_INSTALL_DATADIR}")
  set(applications "${VANTREL_INSTALL_DATADIR}/applications")
endif()
set(installed "${applications}/local.vantrel.mac.desktop")
# DESTDIR stages the installation elsewhere; the manifest names the file
# where it will be, as file(INSTALL) does.
set(written "$ENV{DESTDIR}${installed}")
message(STATUS "Installing: ${written}")
file(WRITE "${written}" "${entry}")
file(CHMOD "${written}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${installed}")
