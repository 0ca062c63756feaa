# cmake -DWINE_RUN=<wine-run.sh> -DPREFIX=<dir> -DPROGRAM=<test.exe> -DFILTER=<gtest filter> -P this file
#
# Runs the WebView2 web view tests in a Wine prefix of their own whose graphics
# driver is Wine's null driver: they need real windows (a parent and the hosting
# child), and the shared prefix's programs run without an X display.
foreach(var WINE_RUN PREFIX PROGRAM FILTER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

if(NOT EXISTS "${PREFIX}/null-driver.done")
  # wine-run.sh makes the prefix on first use; the setting takes effect once the
  # prefix's server has stopped.
  execute_process(COMMAND "${WINE_RUN}" "${PREFIX}" reg add "HKCU\\Software\\Wine\\Drivers" /v Graphics /d null /f
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot choose the null graphics driver in ${PREFIX}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "WINEPREFIX=${PREFIX}" wineserver -k OUTPUT_QUIET ERROR_QUIET)
  file(WRITE "${PREFIX}/null-driver.done" "")
endif()

execute_process(COMMAND "${WINE_RUN}" "${PREFIX}" "${PROGRAM}" "--gtest_filter=${FILTER}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
execute_process(COMMAND ${CMAKE_COMMAND} -E env "WINEPREFIX=${PREFIX}" wineserver -k OUTPUT_QUIET ERROR_QUIET)
message("${output}${errors}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the tests failed (status ${status})")
endif()
if(output MATCHES "SKIPPED")
  message(FATAL_ERROR "the tests were skipped: no window could be made")
endif()
