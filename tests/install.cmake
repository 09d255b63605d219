# Installs the library into a scratch prefix, runs every installed program from there, and
# builds a program outside the tree against the installed package, once through find_package
# and once through pkg-config, then runs both.
if(NOT WEXLCALC_INSTALL OR CMAKE_CROSSCOMPILING)
  return()
endif()
set(installed_programs "")
foreach(target IN ITEMS wexlcalc_cli wexl-image)
  if(TARGET ${target})
    list(APPEND installed_programs "$<TARGET_FILE_NAME:${target}>")
  endif()
endforeach()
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
    "-DPROGRAMS=${installed_programs}"
    -P ${CMAKE_CURRENT_SOURCE_DIR}/install/check.cmake)
set_tests_properties(install_package PROPERTIES TIMEOUT 600)
