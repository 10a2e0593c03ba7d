# Makes a small benchmark image and compares its SHA-256 with the one it
# must have on every system: the generator owes nothing to the standard
# library's distributions.
#   cmake -DMAKER=... -DKIND=... -DSIZE=... -DEXPECTED=... -DOUT=... -P check_image.cmake
execute_process(COMMAND ${MAKER} ${KIND} ${SIZE} ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_bench_image failed: ${status}")
endif()
file(SHA256 ${OUT} actual)
if(NOT actual STREQUAL EXPECTED)
  message(FATAL_ERROR "${KIND} image of ${SIZE} bytes has SHA-256 ${actual}, not ${EXPECTED}")
endif()
