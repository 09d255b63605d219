# Several threads using the library at once (tests/thread_stress.cpp): a quick run in every
# build, the long one under ThreadSanitizer in make test-threads.
if(NOT WIN32)
  find_package(Threads REQUIRED)
  add_executable(wexlcalc_thread_stress ${CMAKE_CURRENT_LIST_DIR}/thread_stress.cpp)
  target_link_libraries(wexlcalc_thread_stress PRIVATE WexlCalc::wexlcalc Threads::Threads)
  target_include_directories(wexlcalc_thread_stress PRIVATE ${PROJECT_SOURCE_DIR})
  wexlcalc_warnings(wexlcalc_thread_stress)
  add_test(NAME thread_stress COMMAND wexlcalc_thread_stress --rounds 50 --races 20)
endif()
