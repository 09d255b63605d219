# The assembly manifests of the Windows package as server/generate.py writes them, checked
# against the IDL and the registry script on every build (tests/windows_manifest.py).
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME windows_manifest
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/windows_manifest.py ${PROJECT_SOURCE_DIR})
endif()
