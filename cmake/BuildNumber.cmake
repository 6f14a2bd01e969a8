# The build number shown beside the version (VANTREL_BUILD). Given with
# -DVANTREL_BUILD_NUMBER=…, or else the number of commits of the source tree
# when it is a git checkout, so one commit always builds the same number; 0
# when neither is known, with a warning that says why (a source tarball
# without git still builds). Read when the build is configured.
set(VANTREL_BUILD_NUMBER "" CACHE STRING "Build number (empty: the commit count of the git checkout, else 0)")

set(VANTREL_BUILD "${VANTREL_BUILD_NUMBER}")
if(VANTREL_BUILD STREQUAL "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(
      COMMAND "${GIT_EXECUTABLE}" rev-list --count HEAD
      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
      RESULT_VARIABLE git_status
      OUTPUT_VARIABLE VANTREL_BUILD
      OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_VARIABLE git_error
      ERROR_STRIP_TRAILING_WHITESPACE)
    if(NOT git_status EQUAL 0)
      set(VANTREL_BUILD "")
      set(unknown_because "git rev-list --count HEAD failed: ${git_error}")
    endif()
  else()
    set(unknown_because "git is not installed")
  endif()
  if(VANTREL_BUILD STREQUAL "")
    set(VANTREL_BUILD 0)
    message(WARNING "The build number is unknown and set to 0, since ${unknown_because}. "
                    "Give one with -DVANTREL_BUILD_NUMBER=N.")
  endif()
endif()
message(STATUS "Vantrel ${PROJECT_VERSION} (${VANTREL_BUILD})")
