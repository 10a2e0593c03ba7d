# Writes the sample's listing over the golden file the tests compare with.
#   cmake -DTOOL=... -DSAMPLE_DIR=... -DGOLDEN=... -P regen_golden.cmake
execute_process(COMMAND ${TOOL} tovak.gba WORKING_DIRECTORY ${SAMPLE_DIR}
                OUTPUT_FILE ${GOLDEN} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zividuvu ended with status ${status}; ${GOLDEN} holds what it wrote")
endif()
message(STATUS "Wrote ${GOLDEN}")
