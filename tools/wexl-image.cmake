# wexl-image: shows, checks and makes record images, result set images and parameter sets.
# JSON goes through nlohmann_json (Debian's nlohmann-json3-dev, installed by `make deps`); a
# build that cannot find it (the Windows cross build) goes without the tool.
find_package(nlohmann_json 3.9 QUIET)
if(NOT nlohmann_json_FOUND)
  if(NOT CMAKE_CROSSCOMPILING)
    message(WARNING "wexl-image is not built: nlohmann_json not found (apt-get install nlohmann-json3-dev)")
  endif()
  return()
endif()
file(GLOB wexl_image_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/wexl_image*.cpp")
list(FILTER wexl_image_sources EXCLUDE REGEX "_test\\.cpp$")
add_executable(wexl-image ${wexl_image_sources})
target_include_directories(wexl-image PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(wexl-image PRIVATE WexlCalc::wexlcalc nlohmann_json::nlohmann_json)
wexlcalc_warnings(wexl-image)
if(WEXLCALC_INSTALL)
  install(TARGETS wexl-image RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
