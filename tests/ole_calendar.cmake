# The DATE calendar module is internal (hidden in the library); its test builds its own copy.
target_sources(wexlcalc_tests PRIVATE ${PROJECT_SOURCE_DIR}/platform/ole_calendar.cpp)
