# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix thread model, so that the
# C++ threading library is complete). Use: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
# LONG stays 32 bits there (LLP64); pointers and the cell slots that hold them are 64 bits.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(WEXLCALC_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
