# The build number shown beside the version (VANTREL_BUILD). Given with
# -DVANTREL_BUILD_NUMBER=…, or else the number of commits of the source tree
# when it is a git checkout, so one commit always builds the same number; 0
# when neither is known. Read when the build is configured.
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
      ERROR_QUIET)
    if(NOT git_status EQUAL 0)
      set(VANTREL_BUILD "")
    endif()
  endif()
  if(VANTREL_BUILD STREQUAL "")
    set(VANTREL_BUILD 0)
  endif()
endif()
message(STATUS "Vantrel ${PROJECT_VERSION} (${VANTREL_BUILD})")
