# A native client of the registered DLL (tests/windows/host_client.cpp), run by
# scripts/test-windows-server after registration rather than by CTest: it needs the module
# registered in the prefix, as a host finds it.
if(NOT WIN32)
  return()
endif()
add_executable(wexlcalc_host_client ${CMAKE_CURRENT_LIST_DIR}/windows/host_client.cpp)
target_link_libraries(wexlcalc_host_client PRIVATE ole32 oleaut32 uuid)
wexlcalc_warnings(wexlcalc_host_client)
