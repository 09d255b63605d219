# <wexlcalc/wexlcalc.hpp> is header-only: its tests join the unit test program, and compare
# Evaluate with `wexlcalc --diag` where the program is built.
target_sources(wexlcalc_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/companion_header_test.cpp")
if(TARGET wexlcalc_cli AND NOT WIN32)
  set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/companion_header_test.cpp" PROPERTIES
    COMPILE_DEFINITIONS "WEXLCALC_CLI_PATH=\"$<TARGET_FILE:wexlcalc_cli>\"")
  add_dependencies(wexlcalc_tests wexlcalc_cli)
endif()

# Strict consumers: two units of the header in one program, as C++17 and C++20, warnings as
# errors, by this build's compiler and by the other of g++ and clang++ where it is installed
# (not beside a sanitizer's runtime, which belongs to this build's compiler).
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  set(companion_compilers "${CMAKE_CXX_COMPILER}")
  set(companion_flags "")
  if(WEXLCALC_SANITIZE)
    set(companion_flags "-fsanitize=address,undefined -fno-sanitize-recover=all")
  else()
    find_program(WEXLCALC_CLANGXX clang++)
    find_program(WEXLCALC_GXX g++)
    get_filename_component(own "${CMAKE_CXX_COMPILER}" REALPATH)
    foreach(cxx IN ITEMS "${WEXLCALC_CLANGXX}" "${WEXLCALC_GXX}")
      if(cxx)
        get_filename_component(real "${cxx}" REALPATH)
        if(NOT real STREQUAL own)
          list(APPEND companion_compilers "${cxx}")
        endif()
      endif()
    endforeach()
  endif()
  # Lists cross the command line with "|" between their items.
  string(REPLACE ";" "|" companion_compilers "${companion_compilers}")
  add_test(NAME companion_header_strict_consumers
    COMMAND ${CMAKE_COMMAND}
      "-DCOMPILERS=${companion_compilers}"
      "-DINCLUDE_DIRS=${PROJECT_SOURCE_DIR}/include|${WEXLCALC_GENERATED_INCLUDE_DIR}"
      "-DLIBRARY=$<TARGET_FILE:wexlcalc>"
      "-DEXTRA_FLAGS=${companion_flags}"
      -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/companion-header
      -P ${CMAKE_CURRENT_LIST_DIR}/companion_header/check.cmake)
  set_tests_properties(companion_header_strict_consumers PROPERTIES TIMEOUT 300)
endif()
