# The library's binary interface against the committed baseline of its SONAME (abi/). The
# baseline is written from a RelWithDebInfo build, whose debug information carries the types;
# sanitized builds and builds without it have nothing to compare, so they do not run the check.
if(NOT WEXLCALC_INSTALL OR CMAKE_CROSSCOMPILING OR WIN32 OR WEXLCALC_SANITIZE
   OR WEXLCALC_SANITIZE_THREADS OR NOT CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
  return()
endif()
add_test(NAME abi_compatible
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-abi ${PROJECT_BINARY_DIR})
set_tests_properties(abi_compatible PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
