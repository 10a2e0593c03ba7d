# cmake -DRENDER="PROGRAM;ARG..." -DMANUAL=zividuvu.1 -DHTML=zividuvu.html -P render_manual.cmake
# Runs the renderer with its output in HTML; a failure leaves no page behind.
execute_process(
  COMMAND ${RENDER} ${MANUAL}
  OUTPUT_FILE ${HTML}.new
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${HTML}.new)
  message(FATAL_ERROR "${RENDER} ${MANUAL} failed: ${status}")
endif()
file(RENAME ${HTML}.new ${HTML})
