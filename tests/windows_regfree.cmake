# A native host of the DLL without registration (tests/windows/regfree_host.cpp), run by
# scripts/test-windows-package in a folder of its own with the package's DLL and manifest. It
# includes the package's generated WexlCalc.h; its application manifest
# (bin/wexlcalc_regfree_host.exe.manifest) depends on the assembly of the build's processor
# architecture and version. The toolchain embeds no manifest in programs, so the file beside
# the program is the one the loader reads.
if(NOT WIN32)
  return()
endif()
add_executable(wexlcalc_regfree_host ${CMAKE_CURRENT_LIST_DIR}/windows/regfree_host.cpp)
target_include_directories(wexlcalc_regfree_host PRIVATE "${CMAKE_BINARY_DIR}/generated/include")
target_link_libraries(wexlcalc_regfree_host PRIVATE ole32 oleaut32 uuid shell32)
add_dependencies(wexlcalc_regfree_host wexlcalc_package_files)
wexlcalc_warnings(wexlcalc_regfree_host)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(WEXLCALC_ASSEMBLY_ARCH amd64)
else()
  set(WEXLCALC_ASSEMBLY_ARCH x86)
endif()
set(WEXLCALC_ASSEMBLY_VERSION "${PROJECT_VERSION}.0")
configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/regfree_host.exe.manifest.in
  "${CMAKE_BINARY_DIR}/bin/wexlcalc_regfree_host.exe.manifest" @ONLY)
