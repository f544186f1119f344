# Runs the examples of a Markdown text (the user guide) and compares what they
# print with what the text says they print.
#
# An example is a fenced block marked "console":
#
#   ```console
#   $ zav-host glide zav_ramp_gf.sem --virtual-clock --tick 250
#   ZAV Ramp GuiFloat: left set to 10, ...
#          0 ms  0
#   ```
#
# Each line that starts with "$ zav-host " is a command, read as a shell reads
# it (quotes and backslashes, no variables); the lines after it, up to the next
# "$ " line or the end of the block, are what it prints: its standard output,
# then its standard error. A module named by its file name alone
# (zav_ramp_gf.sem) is the built one. Each command runs in an empty folder of
# its own, so that files it writes stay there. A "$ " line that is no zav-host
# command, and a console block without one, are mistakes in the text.
#
#   TOOL        the zav-host executable
#   EMULATOR    what runs it on a cross build, "|"-separated (may be empty)
#   MODULE_DIR  where the built modules are
#   TEXT        the Markdown text
#   WORK_DIR    a directory of this run's own; created empty
cmake_minimum_required(VERSION 3.25)

# Lines of a text as a CMake list. Semicolons and brackets, which a list does
# not keep, travel as placeholders; restore() gives them back.
function(text_lines text result)
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REPLACE "[" "<open>" text "${text}")
  string(REPLACE "]" "<close>" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${result} "${lines}" PARENT_SCOPE)
endfunction()

function(restore text result)
  string(REPLACE "<semicolon>" ";" text "${text}")
  string(REPLACE "<open>" "[" text "${text}")
  string(REPLACE "<close>" "]" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(READ "${TEXT}" markdown)
text_lines("${markdown}" lines)
string(REPLACE "|" ";" emulator "${EMULATOR}")

set(examples 0)
set(failures 0)
set(report "")

# Runs the example collected so far, if any, and compares its output.
macro(finish_example)
  if(DEFINED command)
    math(EXPR examples "${examples} + 1")
    restore("${command}" typed)
    separate_arguments(arguments UNIX_COMMAND "${typed}")
    list(POP_FRONT arguments program)
    set(call "")
    foreach(argument IN LISTS arguments)
      if(argument MATCHES "^zav_ramp_[a-z]+\\.sem$")
        set(argument "${MODULE_DIR}/${argument}")
      endif()
      list(APPEND call "${argument}")
    endforeach()
    set(folder "${WORK_DIR}/example-${examples}")
    file(MAKE_DIRECTORY "${folder}")
    execute_process(COMMAND ${emulator} "${TOOL}" ${call} WORKING_DIRECTORY "${folder}"
      RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
    string(REGEX REPLACE "\n+$" "" actual "${out}${err}")
    string(REPLACE "\r" "" actual "${actual}")
    restore("${expected}" wanted)
    string(REGEX REPLACE "\n+$" "" wanted "${wanted}")
    if(NOT actual STREQUAL wanted)
      math(EXPR failures "${failures} + 1")
      string(APPEND report "\n${TEXT}:${command_line}: the example's output differs\n"
        "${typed}\n--- the text says:\n${wanted}\n--- zav-host printed (exit code ${code}):\n"
        "${actual}\n")
    endif()
    unset(command)
  endif()
endmacro()

set(number 0)
set(in_console FALSE)
set(in_other_fence FALSE)
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  if(in_console)
    if(line MATCHES "^```")
      finish_example()
      if(NOT block_has_command)
        message(FATAL_ERROR "${TEXT}:${block_line}: a console block without a \"$ zav-host\" line")
      endif()
      set(in_console FALSE)
    elseif(line MATCHES "^\\$ ")
      finish_example()
      if(NOT line MATCHES "^\\$ zav-host ")
        message(FATAL_ERROR "${TEXT}:${number}: \"${line}\" is no zav-host command")
      endif()
      string(REGEX REPLACE "^\\$ " "" command "${line}")
      set(command_line ${number})
      set(expected "")
      set(block_has_command TRUE)
    elseif(DEFINED command)
      string(APPEND expected "${line}\n")
    elseif(NOT line STREQUAL "")
      message(FATAL_ERROR "${TEXT}:${number}: output before the first \"$ zav-host\" line")
    endif()
  elseif(in_other_fence)
    if(line MATCHES "^```")
      set(in_other_fence FALSE)
    endif()
  elseif(line MATCHES "^```console *$")
    set(in_console TRUE)
    set(block_line ${number})
    set(block_has_command FALSE)
  elseif(line MATCHES "^```")
    set(in_other_fence TRUE)
  endif()
endforeach()
if(in_console)
  message(FATAL_ERROR "${TEXT}:${block_line}: a console block that is never closed")
endif()

if(examples EQUAL 0)
  message(FATAL_ERROR "${TEXT} holds no example (a ```console block with \"$ zav-host\" lines)")
endif()
if(failures GREATER 0)
  # Printed as it is: message() would rewrap the lines that are compared.
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${failures} of ${examples} examples print something else:${report}")
  message(FATAL_ERROR "${failures} of ${examples} examples print something else")
endif()
message(STATUS "${examples} examples of ${TEXT} print what the text says")
