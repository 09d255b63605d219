# The fault gate (make test-faults): the readers' memory bound on hostile images, deep trees,
# and every allocation failed in turn over the library's allocating paths. One GoogleTest
# program with the allocation hooks of runtime/allocation_hook_test.cpp; it runs in make test
# too, under the label "faults". Where the hooks cannot see the library's heap (Windows, the
# sanitizers, valgrind) the counting tests skip themselves.
file(GLOB fault_test_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/faults/*_test.cpp")
add_executable(wexlcalc_fault_tests ${fault_test_sources}
  ${PROJECT_SOURCE_DIR}/runtime/allocation_hook_test.cpp)
target_link_libraries(wexlcalc_fault_tests PRIVATE ${wexlcalc_test_library} GTest::gtest
  GTest::gtest_main)
target_include_directories(wexlcalc_fault_tests PRIVATE ${PROJECT_SOURCE_DIR})
if(NOT WIN32)
  target_link_libraries(wexlcalc_fault_tests PRIVATE ${CMAKE_DL_LIBS})
endif()
wexlcalc_warnings(wexlcalc_fault_tests)
if(CMAKE_CROSSCOMPILING)
  add_test(NAME wexlcalc_fault_tests COMMAND wexlcalc_fault_tests)
  set_tests_properties(wexlcalc_fault_tests PROPERTIES LABELS faults
    FAIL_REGULAR_EXPRESSION "Unhandled (page fault|exception)|SEH exception|\\[  FAILED  \\]")
else()
  gtest_discover_tests(wexlcalc_fault_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS faults)
endif()
