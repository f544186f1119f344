# Linux, 32-bit x86, built with clang: the 32-bit fuzz harnesses, which need
# libFuzzer and clang's 32-bit sanitizer runtimes.
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux32.cmake)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
