# Runs zav-host once for a ctest case and checks what it did.
#
#   TOOL        the zav-host executable
#   EMULATOR    what runs it on a cross build, "|"-separated (may be empty)
#   ARGS        its arguments, "|"-separated
#   WORK_DIR    a directory of this case's own; created empty
#   EXIT        the exit code expected (0, 1 or 2)
#   ERROR       for a failing call: a regular expression its one error line matches
#   WARNING     for a successful call: a regular expression its one line on stderr
#               matches (without it, a successful call writes nothing there)
#   OUTPUT      "|"-separated regular expressions stdout matches, each somewhere
#   COPY        "|"-separated files copied into WORK_DIR/modules first; "file>name"
#               copies one under another name
#   TRUNCATE    "file|bytes": the file's first bytes copied to WORK_DIR/truncated.sem
#   FIFO        a FIFO made in WORK_DIR under this name (POSIX hosts only)
#   KEEP        "|"-separated files written with "old content" first, which must
#               still hold it afterwards, with no temporary file left beside them
#   CSV, SVG    files the call writes, checked as glide traces (a CSV with
#               a gliding column, a module's pin 6: 1 in its first row, 0 in
#               its last):
#   FINAL       the last row's value (the glide's target)
#   ORDER       rising, falling or any: how the values move toward FINAL
cmake_minimum_required(VERSION 3.25)

function(fail message)
  string(REPLACE "|" " " call "${ARGS}")
  message(FATAL_ERROR "zav-host ${call}\n${message}\n--- stdout:\n${out}\n--- stderr:\n${err}")
endfunction()

function(split text result)
  string(REPLACE "|" ";" list "${text}")
  set(${result} "${list}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/modules")
file(WRITE "${WORK_DIR}/not_a_module.sem" "this is text, not a module library\n")
split("${COPY}" copies)
foreach(copy IN LISTS copies)
  if(copy MATCHES "^(.*)>([^/>]+)$")
    file(COPY_FILE "${CMAKE_MATCH_1}" "${WORK_DIR}/modules/${CMAKE_MATCH_2}")
  else()
    file(COPY "${copy}" DESTINATION "${WORK_DIR}/modules")
  endif()
endforeach()

if(DEFINED TRUNCATE AND NOT TRUNCATE STREQUAL "")
  split("${TRUNCATE}" cut)
  list(GET cut 0 cut_file)
  list(GET cut 1 cut_bytes)
  execute_process(COMMAND head -c ${cut_bytes} "${cut_file}"
    OUTPUT_FILE "${WORK_DIR}/truncated.sem" RESULT_VARIABLE cut_code)
  if(NOT cut_code EQUAL 0)
    message(FATAL_ERROR "cannot cut ${cut_file}")
  endif()
endif()
if(DEFINED FIFO AND NOT FIFO STREQUAL "")
  execute_process(COMMAND mkfifo "${WORK_DIR}/${FIFO}" RESULT_VARIABLE fifo_code)
  if(NOT fifo_code EQUAL 0)
    message(FATAL_ERROR "cannot make the FIFO ${FIFO}")
  endif()
endif()
split("${KEEP}" kept)
foreach(keep IN LISTS kept)
  file(WRITE "${WORK_DIR}/${keep}" "old content\n")
endforeach()

split("${EMULATOR}" emulator)
split("${ARGS}" arguments)
execute_process(COMMAND ${emulator} "${TOOL}" ${arguments}
  WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err
  TIMEOUT 120)
# Under user-mode emulation (qemu-i386, where the kernel runs no 32-bit program
# itself) the emulator reports a child process's fatal signal on a line of its
# own; that line is the emulator's, not the tool's.
string(REGEX REPLACE "qemu: uncaught target signal [^\n]*\n" "" err "${err}")

if(NOT code STREQUAL "${EXIT}")
  fail("exit code ${code}, expected ${EXIT}")
endif()
if(EXIT STREQUAL "0")
  if(DEFINED WARNING)
    if(NOT err MATCHES "^zav-host: [^\n]+\n$" OR NOT err MATCHES "${WARNING}")
      fail("expected one warning line on stderr matching: ${WARNING}")
    endif()
  elseif(NOT err STREQUAL "")
    fail("a successful call wrote to stderr")
  endif()
else()
  # One line: "zav-host: " and the reason, nothing else.
  if(NOT err MATCHES "^zav-host: [^\n]+\n$")
    fail("expected exactly one error line on stderr")
  endif()
  if(DEFINED ERROR AND NOT err MATCHES "${ERROR}")
    fail("the error line does not match: ${ERROR}")
  endif()
endif()

foreach(keep IN LISTS kept)
  file(READ "${WORK_DIR}/${keep}" still)
  if(NOT still STREQUAL "old content\n")
    fail("${keep} no longer holds its old content")
  endif()
endforeach()
# The temporary file of an output is hidden: .NAME.XXXXXX.
file(GLOB litter LIST_DIRECTORIES true "${WORK_DIR}/.*" "${WORK_DIR}/*.tmp")
if(litter)
  fail("temporary files left behind: ${litter}")
endif()

split("${OUTPUT}" expected)
foreach(pattern IN LISTS expected)
  if(NOT out MATCHES "${pattern}")
    fail("stdout does not match: ${pattern}")
  endif()
endforeach()

# A CSV trace: its header, then rows whose values move one way and end on FINAL.
if(DEFINED CSV)
  if(NOT EXISTS "${WORK_DIR}/${CSV}")
    fail("no CSV file ${CSV}")
  endif()
  file(STRINGS "${WORK_DIR}/${CSV}" rows)
  list(POP_FRONT rows header)
  if(NOT header MATCHES "^time_ms,(left|right)(,item)?(,gliding)?$")
    fail("CSV header is \"${header}\"")
  endif()
  if(header MATCHES ",gliding$")
    list(GET rows 0 first_row)
    list(GET rows -1 last_row)
    if(NOT first_row MATCHES ",1$" OR NOT last_row MATCHES ",0$")
      fail("CSV gliding column is not 1 at the start (\"${first_row}\") and 0 at the finish (\"${last_row}\")")
    endif()
  endif()
  list(LENGTH rows count)
  if(count LESS 2)
    fail("CSV has ${count} rows; a glide has its start and at least one tick")
  endif()
  set(previous_time -1)
  unset(previous)
  foreach(row IN LISTS rows)
    if(NOT row MATCHES "^([0-9]+),(\"[^\"]*\"|[^,]*)")
      fail("CSV row \"${row}\" is not time,value")
    endif()
    set(time "${CMAKE_MATCH_1}")
    set(value "${CMAKE_MATCH_2}")
    if(time LESS previous_time)
      fail("CSV time goes back at \"${row}\"")
    endif()
    set(number "${value}")
    if(value STREQUAL "true")
      set(number 1)
    elseif(value STREQUAL "false")
      set(number 0)
    endif()
    if(DEFINED previous AND ORDER STREQUAL "rising" AND number LESS previous)
      fail("CSV values fall at \"${row}\" on a rising glide")
    endif()
    if(DEFINED previous AND ORDER STREQUAL "falling" AND number GREATER previous)
      fail("CSV values rise at \"${row}\" on a falling glide")
    endif()
    set(previous "${number}")
    set(previous_time "${time}")
  endforeach()
  if(NOT value STREQUAL "${FINAL}")
    fail("the last CSV row holds ${value}, not the target ${FINAL}")
  endif()
endif()

# An SVG plot: one svg root, closed, with the glide's path in it.
if(DEFINED SVG)
  if(NOT EXISTS "${WORK_DIR}/${SVG}")
    fail("no SVG file ${SVG}")
  endif()
  file(READ "${WORK_DIR}/${SVG}" svg)
  if(NOT svg MATCHES "^<\\?xml [^>]*\\?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"")
    fail("the SVG does not start with the XML declaration and the svg element")
  endif()
  if(NOT svg MATCHES "</svg>\n$")
    fail("the SVG does not end with </svg>")
  endif()
  if(NOT svg MATCHES "<path d=\"M[-0-9. ]+( [HVL][-0-9. ]+)+\"")
    fail("the SVG has no path of the glide")
  endif()
  find_program(XMLLINT xmllint)
  if(XMLLINT)
    execute_process(COMMAND "${XMLLINT}" --noout "${WORK_DIR}/${SVG}" RESULT_VARIABLE lint
      ERROR_VARIABLE lint_error)
    if(NOT lint EQUAL 0)
      fail("xmllint finds the SVG malformed: ${lint_error}")
    endif()
  endif()
endif()
