# variant_table: the platform's conversions on a fixed set of inputs, for comparing our own
# layer with the system's (scripts/compare-conversions).
add_executable(variant_table ${CMAKE_CURRENT_SOURCE_DIR}/variant_table.cpp)
target_link_libraries(variant_table PRIVATE WexlCalc::wexlcalc)
if(WIN32)
  target_link_libraries(variant_table PRIVATE oleaut32)
endif()
wexlcalc_warnings(variant_table)
