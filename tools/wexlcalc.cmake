# wexlcalc: the calculator engine from the command line, one expression or a stream of them.
# The target is wexlcalc_cli (wexlcalc names the library); the program is called wexlcalc.
add_executable(wexlcalc_cli ${CMAKE_CURRENT_LIST_DIR}/wexlcalc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wexlcalc_automation.cpp)
target_include_directories(wexlcalc_cli PRIVATE ${PROJECT_SOURCE_DIR})
set_target_properties(wexlcalc_cli PROPERTIES OUTPUT_NAME wexlcalc)
# On Windows the static copy, so that the library's exceptions are caught here.
if(TARGET wexlcalc_static)
  target_link_libraries(wexlcalc_cli PRIVATE wexlcalc_static)
else()
  target_link_libraries(wexlcalc_cli PRIVATE WexlCalc::wexlcalc)
endif()
target_compile_definitions(wexlcalc_cli PRIVATE WEXLCALC_VERSION="${PROJECT_VERSION}")
wexlcalc_warnings(wexlcalc_cli)
if(WEXLCALC_INSTALL)
  install(TARGETS wexlcalc_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/wexlcalc.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
