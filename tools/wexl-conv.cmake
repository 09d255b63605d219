# wexl-conv: the locale-neutral conversions from the command line.
add_executable(wexl-conv ${CMAKE_CURRENT_LIST_DIR}/wexl_conv.cpp)
# On Windows the static copy, so that the library's exceptions are caught here.
if(TARGET wexlcalc_static)
  target_link_libraries(wexl-conv PRIVATE wexlcalc_static)
else()
  target_link_libraries(wexl-conv PRIVATE WexlCalc::wexlcalc)
endif()
wexlcalc_warnings(wexl-conv)
