# The calculator against an independent model on thousands of random expressions.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND AND TARGET wexlcalc_cli)
  add_test(NAME calc_differential
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/calc_differential.py
      $<TARGET_FILE:wexlcalc_cli>)
endif()
