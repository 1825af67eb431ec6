# Runs the crevol executable on a fresh copy of a directory and checks its
# exit status and output.
#   EXE     the executable          SRC    directory to copy
#   WORK    where to run            ARGS   arguments separated by "|" (may be empty)
#   STATUS  expected exit status    EXPECT regular expression the output must match
#   FILES   files the run must leave, separated by "|" (optional)
#   ABSENT  files the run must not leave, separated by "|" (optional)
file(REMOVE_RECURSE "${WORK}")
file(COPY "${SRC}/" DESTINATION "${WORK}")
set(PROBE "${EXE}")
include(${CMAKE_CURRENT_LIST_DIR}/../support/check_status.cmake)
string(REPLACE "|" ";" files "${FILES}")
foreach(f IN LISTS files)
  if(NOT EXISTS "${WORK}/${f}")
    message(FATAL_ERROR "the run left no \"${f}\"")
  endif()
endforeach()
string(REPLACE "|" ";" absent "${ABSENT}")
foreach(f IN LISTS absent)
  if(EXISTS "${WORK}/${f}")
    message(FATAL_ERROR "the run left \"${f}\"")
  endif()
endforeach()
