# The Windows module: WexlCalc.dll on the system's OLE Automation, COM and registry libraries.
set_target_properties(wexlcalc PROPERTIES
  OUTPUT_NAME WexlCalc
  PREFIX ""
  IMPORT_PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
target_link_libraries(wexlcalc PRIVATE oleaut32 ole32 advapi32 uuid)
# Programs land beside the DLL, where the loader finds it.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")

# Exports: the .def file is written from the export directives that WEXL_API leaves in the
# objects (the library face, mangled the GCC way) plus the four server entry points under
# their plain names, kept out of the import library as COM expects.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(WEXLCALC_DEF_FILE "${CMAKE_BINARY_DIR}/WexlCalc.def")
add_custom_command(TARGET wexlcalc PRE_LINK
  COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/scripts/make-def"
    --objcopy "${CMAKE_OBJCOPY}" --nm "${CMAKE_NM}" --library WexlCalc.dll
    --output "${WEXLCALC_DEF_FILE}" "$<TARGET_OBJECTS:wexlcalc>"
  COMMAND_EXPAND_LISTS
  VERBATIM)
target_link_options(wexlcalc PRIVATE "${WEXLCALC_DEF_FILE}")

# The unit tests link the same objects statically: with the C++ runtime linked into each
# module, an exception cannot be caught on the far side of a DLL boundary.
add_library(wexlcalc_static STATIC $<TARGET_OBJECTS:wexlcalc>)
target_include_directories(wexlcalc_static INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/include")
target_compile_definitions(wexlcalc_static INTERFACE WEXLCALC_BUILDING)
target_link_libraries(wexlcalc_static INTERFACE oleaut32 ole32 advapi32 uuid)
target_compile_features(wexlcalc_static INTERFACE cxx_std_17)
