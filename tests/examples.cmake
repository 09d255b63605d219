# The examples as a user builds them: against a scratch install of this build, once by
# find_package (examples/CMakeLists.txt) and once by pkg-config (examples/Makefile), each run
# and its output checked; and the README's quick start run as typed in a scratch folder that
# sees this build as build/ and the shipped examples/.
if(NOT WEXLCALC_INSTALL OR CMAKE_CROSSCOMPILING)
  return()
endif()
set(example_flags "")
if(WEXLCALC_SANITIZE)
  set(example_flags "-fsanitize=address,undefined -fno-sanitize-recover=all")
endif()
set(example_work "${CMAKE_CURRENT_BINARY_DIR}/examples")
set(example_args
  -DBUILD_DIR=${PROJECT_BINARY_DIR}
  -DEXAMPLES_DIR=${PROJECT_SOURCE_DIR}/examples
  -DWORK_DIR=${example_work}
  -DCXX=${CMAKE_CXX_COMPILER}
  -DCXX_FLAGS=${example_flags}
  -DGENERATOR=${CMAKE_GENERATOR})
add_test(NAME example_install
  COMMAND ${CMAKE_COMMAND} ${example_args} -DSTEP=install
    -P ${CMAKE_CURRENT_LIST_DIR}/examples/check.cmake)
set_tests_properties(example_install PROPERTIES FIXTURES_SETUP example_prefix TIMEOUT 300)
foreach(step IN ITEMS cmake pkgconfig)
  add_test(NAME example_${step}
    COMMAND ${CMAKE_COMMAND} ${example_args} -DSTEP=${step}
      -P ${CMAKE_CURRENT_LIST_DIR}/examples/check.cmake)
  set_tests_properties(example_${step} PROPERTIES FIXTURES_REQUIRED example_prefix TIMEOUT 300)
endforeach()

find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND AND TARGET wexlcalc_cli AND TARGET wexl-image)
  add_test(NAME example_readme_quick_start
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/examples/readme_quick_start.py
      ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} ${example_work}/readme)
endif()
