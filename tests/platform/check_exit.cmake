# Runs PROBE with ARG and checks its exit status and standard output.
execute_process(COMMAND ${PROBE} ${ARG} RESULT_VARIABLE status OUTPUT_VARIABLE output)
if(NOT status EQUAL EXPECTED_STATUS)
  message(FATAL_ERROR "exit status ${status}, expected ${EXPECTED_STATUS}; output:\n${output}")
endif()
if(NOT output STREQUAL EXPECTED_OUTPUT)
  message(FATAL_ERROR "output [${output}], expected [${EXPECTED_OUTPUT}]")
endif()
