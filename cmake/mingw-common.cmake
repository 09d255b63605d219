# The part of the mingw-w64 cross builds that both word sizes share; the toolchain file that
# includes this sets CMAKE_SYSTEM_PROCESSOR and WEXLCALC_MINGW_TRIPLET first.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${WEXLCALC_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WEXLCALC_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${WEXLCALC_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${WEXLCALC_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes (libgcc, libstdc++, winpthread) are linked in, so that the module
# depends on system DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
