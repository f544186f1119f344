# Checks the user guide's table of modules against the shipped rows of
# modules/manifest.txt.
#
#   TEXT      the guide
#   EXPECTED  "|"-separated file=module name pairs, in the manifest's order
#
# The table is the one under "## The modules": rows "| file | module name |
# what glides |". It must list exactly the shipped deliverables, in order.
cmake_minimum_required(VERSION 3.25)

file(STRINGS "${TEXT}" lines)
set(in_section FALSE)
set(found "")
foreach(line IN LISTS lines)
  if(line MATCHES "^## ")
    if(line STREQUAL "## The modules")
      set(in_section TRUE)
    elseif(in_section)
      break()
    endif()
  elseif(in_section AND line MATCHES "^\\| *([^ |][^|]*[^ |]) *\\| *([^|]*[^ |]) *\\|")
    set(file "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    if(NOT file STREQUAL "file" AND NOT file MATCHES "^-+$")
      list(APPEND found "${file}=${name}")
    endif()
  endif()
endforeach()

string(REPLACE "|" ";" expected "${EXPECTED}")
if(NOT found STREQUAL expected)
  string(REPLACE ";" "\n  " found_lines "${found}")
  string(REPLACE ";" "\n  " expected_lines "${expected}")
  message(FATAL_ERROR "${TEXT}: the table of modules lists\n  ${found_lines}\n"
    "but modules/manifest.txt ships\n  ${expected_lines}")
endif()
list(LENGTH found count)
message(STATUS "the guide's table lists the ${count} shipped modules")
