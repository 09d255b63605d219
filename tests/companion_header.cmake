# <wexlcalc/wexlcalc.hpp> is header-only: its tests join the unit test program, and compare
# Evaluate with `wexlcalc --diag` where the program is built.
target_sources(wexlcalc_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/companion_header_test.cpp")
if(TARGET wexlcalc_cli AND NOT WIN32)
  set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/companion_header_test.cpp" PROPERTIES
    COMPILE_DEFINITIONS "WEXLCALC_CLI_PATH=\"$<TARGET_FILE:wexlcalc_cli>\"")
  add_dependencies(wexlcalc_tests wexlcalc_cli)
endif()
