# The project's 32-bit x86 Linux target, compiled by clang, whose libFuzzer
# the fuzz targets need.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/toolchain-linux-i386.cmake)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
