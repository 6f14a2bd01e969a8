# Helpers that keep every folder's library, test and benchmark declared the
# same way, and record the dependency order that scripts/check-layers enforces.

set(VANTREL_LAYER_FILE "${PROJECT_BINARY_DIR}/layers.txt")
file(WRITE "${VANTREL_LAYER_FILE}" "")

# Qt's meta-object compiler runs for a target only when one of its sources, or
# the header beside one, declares a meta-object type: for the rest its scan is
# a build step per target for nothing.
function(vantrel_moc_when_needed target)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    get_filename_component(file "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    string(REGEX REPLACE "\\.cpp$" ".h" header "${file}")
    foreach(candidate IN ITEMS "${file}" "${header}")
      if(EXISTS "${candidate}")
        file(STRINGS "${candidate}" declarations REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
        if(declarations)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# vantrel_library(NAME SOURCES ... [USES lib ...] [LINKS target ...])
# Builds the static library vantrel_NAME from the current folder. USES names
# other libraries of ours (by NAME); LINKS names outside targets.
function(vantrel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;USES;LINKS" ${ARGN})
  add_library(vantrel_${name} STATIC ${ARG_SOURCES})
  vantrel_use_precompiled(vantrel_${name} library)
  vantrel_moc_when_needed(vantrel_${name})
  target_include_directories(vantrel_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  foreach(used IN LISTS ARG_USES)
    target_link_libraries(vantrel_${name} PUBLIC vantrel_${used})
  endforeach()
  target_link_libraries(vantrel_${name} PUBLIC ${ARG_LINKS})
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/src" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REPLACE ";" " " uses "${ARG_USES}")
  file(APPEND "${VANTREL_LAYER_FILE}" "${name} ${folder} ${uses}\n")
endfunction()

# vantrel_test(NAME SOURCES ... USES lib ... LABEL offscreen|x11|multihead
#              [OFFSCREEN_CONFIG file.json] [ENVIRONMENT VAR=value] [SESSION_BUS]
#              [TIMEOUT seconds] [LOCK name])
# A GoogleTest program run by ctest. offscreen tests need no X server; x11
# tests run on the Xvfb fixture; multihead tests on the two-output Xorg one.
# The target tests_offscreen builds the offscreen programs and what they start.
# OFFSCREEN_CONFIG gives an offscreen program the screens a Qt offscreen
# configuration file lays out; ENVIRONMENT sets one more variable for it.
# SESSION_BUS runs every test of the program in a D-Bus session of its own
# (tests/support/TestSessionBus.cpp), where the accessibility bus and the
# desktop portal start on demand and end with the test; the other programs
# run with no session bus. Either way everything the test started ends with
# it, and then its private folder goes.
# TIMEOUT bounds each test of the program (120 s unless given). LOCK names a
# ctest resource the offscreen program's tests share, so that no two of them
# run at once even when asked for parallel jobs (the display's tests hold
# the display's lock already).
#
# Tests on one X display share its keyboard, focus, pointer, clipboard and
# pixels: they hold the lock VANTREL_DISPLAY_LOCK, so that ctest runs no two
# of them at once even when asked for parallel jobs. Tests added with add_test
# on a display set it themselves.
set(VANTREL_DISPLAY_LOCK x_display)
function(vantrel_test name)
  cmake_parse_arguments(ARG "SESSION_BUS" "LABEL;OFFSCREEN_CONFIG;ENVIRONMENT;TIMEOUT;LOCK" "SOURCES;USES;LINKS" ${ARGN})
  if(NOT ARG_LABEL MATCHES "^(offscreen|x11|multihead)$")
    message(FATAL_ERROR "vantrel_test(${name}): LABEL must be offscreen, x11 or multihead")
  endif()
  if(ARG_LOCK AND NOT ARG_LABEL STREQUAL "offscreen")
    message(FATAL_ERROR "vantrel_test(${name}): LOCK is for offscreen programs; the display's tests hold its lock")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_property(GLOBAL APPEND PROPERTY VANTREL_TEST_PROGRAMS ${name})
  vantrel_use_precompiled(${name} test)
  vantrel_moc_when_needed(${name})
  foreach(used IN LISTS ARG_USES)
    target_link_libraries(${name} PRIVATE vantrel_${used})
  endforeach()
  target_link_libraries(${name} PRIVATE vantrel_testsupport ${ARG_LINKS})
  if(ARG_LABEL STREQUAL "offscreen")
    set_property(GLOBAL APPEND PROPERTY VANTREL_OFFSCREEN_TESTS ${name})
    set(env "QT_QPA_PLATFORM=offscreen")
    if(ARG_OFFSCREEN_CONFIG)
      set(env "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/${ARG_OFFSCREEN_CONFIG}")
    endif()
  else()
    set(env "QT_QPA_PLATFORM=xcb")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(properties LABELS ${ARG_LABEL} ENVIRONMENT "${env}" TIMEOUT ${ARG_TIMEOUT})
  if(NOT ARG_LABEL STREQUAL "offscreen")
    list(APPEND properties RESOURCE_LOCK ${VANTREL_DISPLAY_LOCK})
  endif()
  if(ARG_LOCK)
    list(APPEND properties RESOURCE_LOCK ${ARG_LOCK})
  endif()
  if(ARG_ENVIRONMENT)
    # Test discovery splits every list, so the variable goes in as a
    # property of its own.
    string(REGEX REPLACE "^([^=]+)=" "\\1=set:" modification "${ARG_ENVIRONMENT}")
    list(APPEND properties ENVIRONMENT_MODIFICATION "${modification}")
  endif()
  # Test discovery runs the program, and each test, behind this prefix: a
  # session bus of its own, or explicitly none (the address no D-Bus library
  # opens, SessionBus::noBusAddress), never the bus of whoever runs ctest,
  # and never one a library would start itself for want of an address.
  # A path, not $<TARGET_FILE:…>: add_test(COMMAND program) takes the
  # emulator as it is, and the tests at scale 2 run programs that way.
  set(wrapper "${PROJECT_BINARY_DIR}/tests/support/test_session_bus")
  if(ARG_SESSION_BUS)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${wrapper}")
  else()
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${wrapper};--no-bus")
  endif()
  add_dependencies(${name} test_session_bus)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 30
    PROPERTIES ${properties})
endfunction()

# vantrel_benchmark(NAME SOURCES ... USES lib ...)
function(vantrel_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;USES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  vantrel_use_precompiled(${name} library)
  vantrel_moc_when_needed(${name})
  foreach(used IN LISTS ARG_USES)
    target_link_libraries(${name} PRIVATE vantrel_${used})
  endforeach()
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_LINKS})
endfunction()
