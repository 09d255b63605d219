# The in-process server from the outside: a separate program registers a copy of the module,
# creates the calculator by ProgID through the COM runtime, calls it by name and unloads it.
# Runs under valgrind as well where valgrind is installed (make test-memcheck installs it).
if(NOT WIN32)
  add_executable(wexlcalc_automation_client_tests
    ${CMAKE_CURRENT_LIST_DIR}/automation_client_test.cpp)
  target_link_libraries(wexlcalc_automation_client_tests PRIVATE
    WexlCalc::wexlcalc GTest::gtest GTest::gtest_main ${CMAKE_DL_LIBS})
  target_include_directories(wexlcalc_automation_client_tests PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(wexlcalc_automation_client_tests PRIVATE
    WEXLCALC_MODULE_FILE="$<TARGET_FILE:wexlcalc>")
  wexlcalc_warnings(wexlcalc_automation_client_tests)
  add_test(NAME automation_client COMMAND wexlcalc_automation_client_tests)

  find_program(WEXLCALC_VALGRIND valgrind)
  if(WEXLCALC_VALGRIND AND NOT WEXLCALC_SANITIZE)
    add_test(NAME automation_client_memcheck
      COMMAND ${WEXLCALC_VALGRIND} --quiet --error-exitcode=99 --leak-check=full
        --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect
        $<TARGET_FILE:wexlcalc_automation_client_tests> --gtest_brief=1)
  endif()

  # The command's automation options, where the command is built.
  if(TARGET wexlcalc_cli)
    add_test(NAME automation_command
      COMMAND ${CMAKE_CURRENT_LIST_DIR}/automation_command_test.sh $<TARGET_FILE:wexlcalc_cli>)
  endif()
endif()
