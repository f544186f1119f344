# The user guide's web page as the release package makes it (its pictures
# drawn by scripts/package, the page by zav-host html), looked at in headless
# Chromium by CHECKER (tests/tool/page_in_browser.cpp): no element wider than
# the column, every link leads somewhere, a screenshot of each picture.
#
#   PACKAGE   scripts/package
#   BUILD     the native build, whose zav-host and modules draw the pictures
#   TOOL      its zav-host
#   CHECKER   the page checker
#   TEXT      the guide's Markdown
#   WORK_DIR  a directory of this run's own; the screenshots stay in its shots/
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND bash "${PACKAGE}" --pictures "${WORK_DIR}/pictures" "${BUILD}"
  RESULT_VARIABLE code ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "scripts/package --pictures failed (${code}): ${err}")
endif()
execute_process(COMMAND "${TOOL}" html "${TEXT}" --pictures "${WORK_DIR}/pictures"
  --out "${WORK_DIR}/user-guide.html" RESULT_VARIABLE code ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "zav-host html failed (${code}): ${err}")
endif()
execute_process(COMMAND "${CHECKER}" "${WORK_DIR}/user-guide.html" "${WORK_DIR}/shots"
  RESULT_VARIABLE code OUTPUT_VARIABLE out)
# Printed as it is: message() would rewrap the lines.
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${out}")
if(code EQUAL 77)
  return() # the test's SKIP_REGULAR_EXPRESSION sees "skipped:"
elseif(NOT code EQUAL 0)
  message(FATAL_ERROR "the page fails in the browser (${code})")
endif()
