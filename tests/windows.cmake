# The Windows build's tests. Under Wine each test program runs whole, as
# one test, in a Wine prefix of the run's own: a fixture makes it first and
# removes it last, and no run needs a display or standard input.

if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "The Windows tests run under Wine, and wine64 was not found "
                      "(apt-get install wine64); or configure with -DZIVIDUVU_TESTS=OFF.")
endif()

if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(wine_prefix ${CMAKE_CURRENT_BINARY_DIR}/wine-prefix)
  set(wine_environment "WINEPREFIX=${wine_prefix};WINEDEBUG=-all")
  set(no_display "DISPLAY=unset:;WAYLAND_DISPLAY=unset:")
  get_filename_component(wine_dir ${CMAKE_CROSSCOMPILING_EMULATOR} DIRECTORY)
  find_program(ZIVIDUVU_WINESERVER NAMES wineserver64 wineserver HINTS ${wine_dir} REQUIRED)
  foreach(step create remove)
    add_test(NAME wine_prefix_${step}
      COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/wine_prefix.sh ${step}
              ${CMAKE_CROSSCOMPILING_EMULATOR} ${ZIVIDUVU_WINESERVER})
    set_tests_properties(wine_prefix_${step} PROPERTIES
      ENVIRONMENT "${wine_environment}" ENVIRONMENT_MODIFICATION "${no_display}")
  endforeach()
  set_tests_properties(wine_prefix_create PROPERTIES FIXTURES_SETUP wine_prefix)
  set_tests_properties(wine_prefix_remove PROPERTIES FIXTURES_CLEANUP wine_prefix)
endif()

# A Windows program run as a test: under Wine, in the run's prefix.
function(add_windows_test name)
  add_test(NAME ${name} COMMAND ${ARGN})
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_prefix
      ENVIRONMENT "${wine_environment}" ENVIRONMENT_MODIFICATION "${no_display}")
  endif()
endfunction()

# Paths that the programs get relative to their working folder, this one:
# Wine shows it under a drive letter, where a Unix path names nothing.
file(RELATIVE_PATH sample_dir ${CMAKE_CURRENT_BINARY_DIR} ${SAMPLE_DIR})
file(RELATIVE_PATH sample_script ${CMAKE_CURRENT_BINARY_DIR} ${PROJECT_SOURCE_DIR}/tools/sample_script.txt)
file(RELATIVE_PATH data_dir ${CMAKE_CURRENT_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/data)

foreach(name ${unit_tests})
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE test_support)
  add_windows_test(${name} ${name})
endforeach()

# The generator runs where the tool runs, so the sample is made by a test.
file(MAKE_DIRECTORY ${SAMPLE_DIR})
add_windows_test(make_sample make_sample ${sample_script} ${sample_dir})
set_property(TEST make_sample PROPERTY FIXTURES_SETUP windows_sample)

# The tool as a Windows user runs it, in temporary folders of its own.
add_executable(windows_cli_test windows_cli_test.cpp)
target_link_libraries(windows_cli_test PRIVATE test_support)
target_compile_definitions(windows_cli_test PRIVATE
  ZIVIDUVU_TOOL="$<PATH:RELATIVE_PATH,$<TARGET_FILE:zividuvu>,${CMAKE_CURRENT_BINARY_DIR}>"
  ZIVIDUVU_VERSION="${PROJECT_VERSION}"
  SAMPLE_DIR="${sample_dir}"
  TEST_DATA_DIR="${data_dir}")
add_dependencies(windows_cli_test zividuvu make_sample)
add_windows_test(windows_cli_test windows_cli_test)
set_property(TEST windows_cli_test APPEND PROPERTY FIXTURES_REQUIRED windows_sample)
