# wexl-image driven as its users run it: a GoogleTest program that writes images with the
# library, runs the tool on them and checks its output and exit status.
if(NOT TARGET wexl-image)
  return()
endif()
add_executable(wexl_image_tests ${CMAKE_CURRENT_LIST_DIR}/wexl_image_test.cpp)
target_link_libraries(wexl_image_tests PRIVATE WexlCalc::wexlcalc GTest::gtest GTest::gtest_main)
target_include_directories(wexl_image_tests PRIVATE ${PROJECT_SOURCE_DIR})  # the shared examples
target_compile_definitions(wexl_image_tests PRIVATE WEXL_IMAGE_PATH="$<TARGET_FILE:wexl-image>")
add_dependencies(wexl_image_tests wexl-image)
wexlcalc_warnings(wexl_image_tests)
gtest_discover_tests(wexl_image_tests DISCOVERY_TIMEOUT 60)
