# The server module: C++ generated from server/WexlCalc.idl (GUIDs, type library description)
# and, where there is no resource compiler, the embedded resources of server/WexlCalc.rc.in.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(WEXLCALC_SERVER_DIR "${PROJECT_SOURCE_DIR}/server")
set(WEXLCALC_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated/server")
file(MAKE_DIRECTORY "${WEXLCALC_GENERATED_DIR}")

add_custom_command(
  OUTPUT "${WEXLCALC_GENERATED_DIR}/wexlcalc_idl.cpp"
  COMMAND Python3::Interpreter "${WEXLCALC_SERVER_DIR}/generate.py" idl
    "${WEXLCALC_SERVER_DIR}/WexlCalc.idl" "${WEXLCALC_GENERATED_DIR}/wexlcalc_idl.cpp"
  DEPENDS "${WEXLCALC_SERVER_DIR}/generate.py" "${WEXLCALC_SERVER_DIR}/WexlCalc.idl"
  COMMENT "Generating the type library description from WexlCalc.idl"
  VERBATIM)
target_sources(wexlcalc PRIVATE "${WEXLCALC_GENERATED_DIR}/wexlcalc_idl.cpp")

# The resource script takes its version from VERSION; the resource compiler (Windows) and
# generate.py (elsewhere) both read the configured copy, which finds the files it names in
# server/.
set(WEXLCALC_RC_SCRIPT "${WEXLCALC_GENERATED_DIR}/WexlCalc.rc")
configure_file("${WEXLCALC_SERVER_DIR}/WexlCalc.rc.in" "${WEXLCALC_RC_SCRIPT}" @ONLY)

if(NOT WIN32)
  add_custom_command(
    OUTPUT "${WEXLCALC_GENERATED_DIR}/wexlcalc_resources.cpp"
    COMMAND Python3::Interpreter "${WEXLCALC_SERVER_DIR}/generate.py" rc
      "${WEXLCALC_RC_SCRIPT}" "${WEXLCALC_GENERATED_DIR}/wexlcalc_resources.cpp"
      "${WEXLCALC_SERVER_DIR}"
    DEPENDS "${WEXLCALC_SERVER_DIR}/generate.py" "${WEXLCALC_RC_SCRIPT}"
      "${WEXLCALC_SERVER_DIR}/resource.h" "${WEXLCALC_SERVER_DIR}/WexlCalc.rgs"
      "${WEXLCALC_SERVER_DIR}/WexlCalc.idl"
    COMMENT "Embedding the module's resources from WexlCalc.rc"
    VERBATIM)
  target_sources(wexlcalc PRIVATE "${WEXLCALC_GENERATED_DIR}/wexlcalc_resources.cpp")
endif()
