# Installs the library into a scratch prefix and builds a program outside the tree against the
# installed package, once through find_package and once through pkg-config, then runs both.
if(NOT WEXLCALC_INSTALL OR CMAKE_CROSSCOMPILING)
  return()
endif()
set(install_flags "")
if(WEXLCALC_SANITIZE)
  set(install_flags "-fsanitize=address,undefined -fno-sanitize-recover=all")
endif()
add_test(NAME install_package
  COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${PROJECT_BINARY_DIR}
    -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/install
    -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/install-check
    -DCXX=${CMAKE_CXX_COMPILER}
    -DCXX_FLAGS=${install_flags}
    -DGENERATOR=${CMAKE_GENERATOR}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/install/check.cmake)
set_tests_properties(install_package PROPERTIES TIMEOUT 600)
