# Checks the version resource of a Windows DLL, as Windows shows it under the
# file's properties: the fixed file and product version numbers, and the
# description, product name and version texts.
# Run as: cmake -DLIBRARY=... -DOBJDUMP=... -DVERSION=1.2.3 -DPRODUCT=...
#   [-DDESCRIPTION=...] -P
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${OBJDUMP} -s -j .rsrc ${LIBRARY}
  OUTPUT_VARIABLE dump ERROR_VARIABLE errors RESULT_VARIABLE failed)
if(failed)
  message(NOTICE "${LIBRARY}: has no resource section")
  message(FATAL_ERROR "the version resource check failed")
endif()

# The section's bytes as one string of hex digits. A dump line is its address,
# then up to 16 bytes in four columns of 8 digits (35 characters), then text.
set(bytes "")
string(REGEX MATCHALL "\n [0-9a-f]+ [^\n]*" lines "${dump}")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^\n [0-9a-f]+ " address "${line}")
  string(LENGTH "${address}" start)
  string(SUBSTRING "${line}" ${start} 35 columns)
  string(REPLACE " " "" columns "${columns}")
  string(APPEND bytes "${columns}")
endforeach()

# A text as the hex digits of its UTF-16LE code units (the texts here are ASCII).
function(utf16_hex text result)
  string(HEX "${text}" hex)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\100" hex "${hex}")
  set(${result} "${hex}" PARENT_SCOPE)
endfunction()

# A 32-bit number as the hex digits of its little-endian bytes.
function(dword_hex value result)
  math(EXPR value "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" value "${value}")
  string(LENGTH "${value}" length)
  math(EXPR pad "8 - ${length}")
  string(REPEAT "0" ${pad} zeros)
  set(value "${zeros}${value}")
  string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" value "${value}")
  string(TOLOWER "${value}" value)
  set(${result} "${value}" PARENT_SCOPE)
endfunction()

set(problems)
# VS_FIXEDFILEINFO: its signature 0xFEEF04BD and structure version 1.0, then
# the file version and the product version, each as major << 16 | minor and
# patch << 16 | 0.
string(REPLACE "." ";" numbers "${VERSION}")
list(GET numbers 0 major)
list(GET numbers 1 minor)
list(GET numbers 2 patch)
dword_hex("(${major} << 16) | ${minor}" high)
dword_hex("${patch} << 16" low)
set(fixed "bd04effe00000100${high}${low}${high}${low}")
if(NOT bytes MATCHES "${fixed}")
  list(APPEND problems "no fixed version ${VERSION}")
endif()

# A String entry: its key, terminated, padded to 32 bits, then its value, terminated.
set(entries "FileVersion=${VERSION}" "ProductName=${PRODUCT}" "ProductVersion=${VERSION}")
if(DEFINED DESCRIPTION)
  list(PREPEND entries "FileDescription=${DESCRIPTION}")
endif()
foreach(entry IN LISTS entries)
  string(FIND "${entry}" "=" split)
  string(SUBSTRING "${entry}" 0 ${split} key)
  math(EXPR split "${split} + 1")
  string(SUBSTRING "${entry}" ${split} -1 value)
  utf16_hex("${key}" key_hex)
  utf16_hex("${value}" value_hex)
  if(NOT bytes MATCHES "${key_hex}0000(0000)?${value_hex}0000")
    list(APPEND problems "no ${key} \"${value}\"")
  endif()
endforeach()

if(problems)
  list(JOIN problems "; " report)
  message(NOTICE "${LIBRARY}: ${report}")
  message(FATAL_ERROR "the version resource check failed")
endif()
message(STATUS "${LIBRARY} carries version ${VERSION} of ${PRODUCT}")
