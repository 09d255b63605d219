# The floors of the library as the includes draw them: platform/ at the bottom, nothing
# included the wrong way (scripts/check-includes lists the allowed arrows).
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME include_layering
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/check-includes ${PROJECT_SOURCE_DIR})
endif()
