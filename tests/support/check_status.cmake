# Runs PROBE with ARGS (separated by "|", may be empty) and checks its exit
# status and that its standard output matches the regular expression EXPECT.
#   WORK   directory to run in (optional)
#   INPUT  file for standard input (optional)
# Run with -P, or included by a script that sets these variables first.
string(REPLACE "|" ";" probe_args "${ARGS}")
set(run_options)
if(WORK)
  list(APPEND run_options WORKING_DIRECTORY "${WORK}")
endif()
if(INPUT)
  list(APPEND run_options INPUT_FILE "${INPUT}")
endif()
execute_process(COMMAND "${PROBE}" ${probe_args} ${run_options}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status STREQUAL STATUS)
  message(FATAL_ERROR "exit status ${status}, expected ${STATUS}\n${output}${errors}")
endif()
if(NOT output MATCHES "${EXPECT}")
  message(FATAL_ERROR "output does not match ${EXPECT}:\n${output}")
endif()
