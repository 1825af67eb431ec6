# Runs the nordeva executable on a fresh copy of a directory and checks its
# exit status and output.
#   EXE     the executable          SRC    directory to copy
#   WORK    where to run            ARGS   arguments separated by "|" (may be empty)
#   INPUT   file for standard input (optional)
#   STATUS  expected exit status    EXPECT regular expression the output must match
#   LINES   expected number of lines of "nordeva" (optional)
file(REMOVE_RECURSE "${WORK}")
file(COPY "${SRC}/" DESTINATION "${WORK}")
string(REPLACE "|" ";" ARGS "${ARGS}")
set(input_option)
if(INPUT)
  set(input_option INPUT_FILE "${INPUT}")
endif()
execute_process(COMMAND "${EXE}" ${ARGS} WORKING_DIRECTORY "${WORK}" ${input_option}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL STATUS)
  message(FATAL_ERROR "exit status ${status}, expected ${STATUS}\n${output}${errors}")
endif()
if(NOT output MATCHES "${EXPECT}")
  message(FATAL_ERROR "output does not match ${EXPECT}:\n${output}")
endif()
if(DEFINED LINES)
  file(STRINGS "${WORK}/nordeva" lines)
  list(LENGTH lines count)
  if(NOT count EQUAL LINES)
    message(FATAL_ERROR "\"nordeva\" has ${count} lines, expected ${LINES}")
  endif()
endif()
