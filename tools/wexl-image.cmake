# wexl-image: shows, checks and makes record images, result set images and parameter sets.
# JSON goes through nlohmann_json (Debian's nlohmann-json3-dev, installed by `make deps`).
# Without it the configure stops; -DWEXLCALC_BUILD_WEXL_IMAGE=OFF builds the other tools
# without this one (the Windows cross build does so).
option(WEXLCALC_BUILD_WEXL_IMAGE "Build wexl-image (needs nlohmann_json)" ON)
if(NOT WEXLCALC_BUILD_WEXL_IMAGE)
  return()
endif()
find_package(nlohmann_json 3.9 QUIET)
if(NOT nlohmann_json_FOUND)
  message(FATAL_ERROR "wexl-image needs nlohmann_json 3.9 or later, which was not found: "
    "install it (Debian and Ubuntu: apt-get install nlohmann-json3-dev; make deps does) or "
    "configure with -DWEXLCALC_BUILD_WEXL_IMAGE=OFF to build without wexl-image")
endif()
file(GLOB wexl_image_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/wexl_image*.cpp")
list(FILTER wexl_image_sources EXCLUDE REGEX "_test\\.cpp$")
add_executable(wexl-image ${wexl_image_sources})
target_include_directories(wexl-image PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(wexl-image PRIVATE WexlCalc::wexlcalc nlohmann_json::nlohmann_json)
wexlcalc_warnings(wexl-image)
if(WEXLCALC_INSTALL)
  install(TARGETS wexl-image RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/wexl-image.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
