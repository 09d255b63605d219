# The wexlcalc command: argument rules, the line-by-line mode and exit statuses.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND AND TARGET wexlcalc_cli)
  add_test(NAME wexlcalc_cli
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/wexlcalc_cli.py
      $<TARGET_FILE:wexlcalc_cli> ${PROJECT_VERSION})
endif()
