# Runs the nordeva executable on a fresh copy of a directory and checks its
# exit status and output.
#   EXE     the executable          SRC    directory to copy
#   WORK    where to run            ARGS   arguments separated by "|" (may be empty)
#   INPUT   file for standard input (optional)
#   STATUS  expected exit status    EXPECT regular expression the output must match
#   LINES   expected number of lines of "nordeva" (optional)
file(REMOVE_RECURSE "${WORK}")
file(COPY "${SRC}/" DESTINATION "${WORK}")
set(PROBE "${EXE}")
include(${CMAKE_CURRENT_LIST_DIR}/../support/check_status.cmake)
if(DEFINED LINES)
  file(STRINGS "${WORK}/nordeva" lines)
  list(LENGTH lines count)
  if(NOT count EQUAL LINES)
    message(FATAL_ERROR "\"nordeva\" has ${count} lines, expected ${LINES}")
  endif()
endif()
