# <wexlcalc/wexlcalc.hpp> built as strict consumers build it: by each compiler of COMPILERS, as
# C++17 and C++20, with the warnings such builds turn into errors, two units in one program,
# which then runs; and without exceptions, where the header must say what it needs. Run by
# CTest with -DCOMPILERS, -DINCLUDE_DIRS (lists with "|" between their items), -DLIBRARY,
# -DEXTRA_FLAGS and -DWORK_DIR.
cmake_minimum_required(VERSION 3.16)

string(REPLACE "|" ";" COMPILERS "${COMPILERS}")
string(REPLACE "|" ";" INCLUDE_DIRS "${INCLUDE_DIRS}")

set(strict -Wall -Wextra -Wpedantic -Werror -Wconversion -Wsign-conversion -Wshadow
  -Wold-style-cast)
set(includes "")
foreach(dir IN LISTS INCLUDE_DIRS)
  list(APPEND includes "-I${dir}")
endforeach()
separate_arguments(extra UNIX_COMMAND "${EXTRA_FLAGS}")
get_filename_component(libdir "${LIBRARY}" DIRECTORY)
set(source "${CMAKE_CURRENT_LIST_DIR}/units.cpp")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " cmd "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${cmd}\n${out}")
  endif()
endfunction()

set(n 0)
foreach(cxx IN LISTS COMPILERS)
  foreach(std IN ITEMS c++17 c++20)
    math(EXPR n "${n} + 1")
    set(out "${WORK_DIR}/units-${n}")
    run(${cxx} -std=${std} ${strict} ${extra} ${includes} -DWEXL_UNIT=1 -c "${source}"
      -o "${out}-1.o")
    run(${cxx} -std=${std} ${strict} ${extra} ${includes} -DWEXL_UNIT=2 -c "${source}"
      -o "${out}-2.o")
    run(${cxx} ${extra} "${out}-1.o" "${out}-2.o" -o "${out}" "${LIBRARY}" "-Wl,-rpath,${libdir}")
    run("${out}")
  endforeach()
  execute_process(COMMAND ${cxx} -std=c++17 -fno-exceptions ${includes} -DWEXL_UNIT=2
    -fsyntax-only "${source}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc EQUAL 0 OR NOT out MATCHES "needs exceptions: the library reports every failure")
    message(FATAL_ERROR "${cxx} -fno-exceptions (${rc}) did not give the header's reason:\n${out}")
  endif()
endforeach()
