# Reads modules/manifest.txt, the one list of deliverables, into
#   ZAV_MANIFEST_SHORTS          every row's short name, in the manifest's order
#   ZAV_MANIFEST_KIND_<short>    its kind class, e.g. RampFloat
#   ZAV_MANIFEST_HEADER_<short>  the header declaring it, e.g. ramp/ramp_float.h
#   ZAV_MANIFEST_NAME_<short>    its module name
#   ZAV_MANIFEST_CURVE_<short>   1 for a Curve module (pin 5), 0 otherwise
#   ZAV_MANIFEST_CURVES_<short>  its curve list as the C++ enum names it:
#                                None, Eases or EasesAndExponential
#   ZAV_MANIFEST_EXPONENTIAL_<short> 1 when its pin 5 lists Exponential, 0 otherwise
#   ZAV_MANIFEST_GLIDING_<short> 1 for a module with pin 6 "Gliding", 0 otherwise
#   ZAV_MANIFEST_SHIPPED_<short> 1 for a shipped row, 0 for a test-only one
# and writes the rows as a C++ table, modules/deliverables.h under
# ZAV_GENERATED_DIR (the target zav_manifest puts it on the include path).
set(ZAV_MANIFEST ${PROJECT_SOURCE_DIR}/modules/manifest.txt)
set(ZAV_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZAV_MANIFEST})

set(ZAV_MANIFEST_SHORTS "")
set(ZAV_MANIFEST_CXX_ROWS "")
set(names_seen "")
set(cxx_bool_0 false)
set(cxx_bool_1 true)
# The curves column as the C++ enum CurveList names it.
set(cxx_curves_line None)
set(cxx_curves_eases Eases)
set(cxx_curves_eases+exponential EasesAndExponential)
file(STRINGS ${ZAV_MANIFEST} manifest_lines)
foreach(line IN LISTS manifest_lines)
  if(line MATCHES "^[ \t]*(#|$)")
    continue()
  endif()
  if(NOT line MATCHES "^([a-z0-9]+)[ \t]+([A-Z][A-Za-z0-9]*)[ \t]+(line|eases|eases\\+exponential)[ \t]+(yes|no)[ \t]+(shipped|test-only)[ \t]+([^\"\\\\]*[^ \t\"\\\\])[ \t]*$")
    message(FATAL_ERROR "modules/manifest.txt: \"${line}\" is no row "
      "(short kind line|eases|eases+exponential yes|no shipped|test-only name; "
      "the name holds no quote or backslash)")
  endif()
  set(short ${CMAKE_MATCH_1})
  set(kind ${CMAKE_MATCH_2})
  set(curves ${CMAKE_MATCH_3})
  set(gliding ${CMAKE_MATCH_4})
  set(use ${CMAKE_MATCH_5})
  set(name "${CMAKE_MATCH_6}")
  if(curves STREQUAL "line" AND gliding STREQUAL "yes")
    message(FATAL_ERROR "modules/manifest.txt: ${short} has pin 6 \"Gliding\" without pin 5 "
      "\"Curve\" before it: give it a curve list, or gliding no")
  endif()
  if(short IN_LIST ZAV_MANIFEST_SHORTS OR name IN_LIST names_seen)
    message(FATAL_ERROR "modules/manifest.txt: ${short} or \"${name}\" is in two rows")
  endif()
  # RampFallingFloat -> ramp/ramp_falling_float.h
  string(REGEX REPLACE "([a-z0-9])([A-Z])" "\\1_\\2" header "${kind}")
  string(TOLOWER "ramp/${header}.h" header)
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${header})
    message(FATAL_ERROR "modules/manifest.txt: ${short} glides with ${kind}, but there is no ${header}")
  endif()
  list(APPEND ZAV_MANIFEST_SHORTS ${short})
  list(APPEND names_seen "${name}")
  set(ZAV_MANIFEST_KIND_${short} ${kind})
  set(ZAV_MANIFEST_HEADER_${short} ${header})
  set(ZAV_MANIFEST_NAME_${short} "${name}")
  # The yes/no columns: 1 or 0, which CMake takes as true or false.
  string(COMPARE NOTEQUAL "${curves}" line ZAV_MANIFEST_CURVE_${short})
  string(COMPARE EQUAL "${curves}" eases+exponential ZAV_MANIFEST_EXPONENTIAL_${short})
  string(COMPARE EQUAL "${gliding}" yes ZAV_MANIFEST_GLIDING_${short})
  string(COMPARE EQUAL "${use}" shipped ZAV_MANIFEST_SHIPPED_${short})
  set(ZAV_MANIFEST_CURVES_${short} ${cxx_curves_${curves}})
  string(APPEND ZAV_MANIFEST_CXX_ROWS
    "    {\"${short}\", \"zav_ramp_${short}.sem\", \"${kind}\", \"${name}\", "
    "${cxx_bool_${ZAV_MANIFEST_SHIPPED_${short}}}, ${cxx_bool_${ZAV_MANIFEST_CURVE_${short}}}, "
    "${cxx_bool_${ZAV_MANIFEST_EXPONENTIAL_${short}}}, ${cxx_bool_${ZAV_MANIFEST_GLIDING_${short}}}},\n")
endforeach()
if(NOT ZAV_MANIFEST_SHORTS)
  message(FATAL_ERROR "modules/manifest.txt names no deliverable")
endif()

configure_file(${PROJECT_SOURCE_DIR}/modules/deliverables.h.in
  ${ZAV_GENERATED_DIR}/modules/deliverables.h @ONLY)
add_library(zav_manifest INTERFACE)
target_include_directories(zav_manifest INTERFACE ${ZAV_GENERATED_DIR})
