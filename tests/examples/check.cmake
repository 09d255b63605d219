# One step of the example tests (tests/examples.cmake), run by CTest with -DSTEP (install,
# cmake or pkgconfig), -DBUILD_DIR, -DEXAMPLES_DIR, -DWORK_DIR, -DCXX, -DCXX_FLAGS, -DGENERATOR.
cmake_minimum_required(VERSION 3.16)

include("${CMAKE_CURRENT_LIST_DIR}/../install/scratch_install.cmake")

# What examples/quickstart prints; the image size is the record image's own.
set(expected [=[12.5 * 2 = 25.0
as currency: 25
record "people": 2 rows in an image of 89 bytes, read back: 1 Ada 2 Grace
error caught: ZUtlCalc::Divide: Divide by zero. (a calculator error)
]=])

function(check_program program)
  unset(ENV{LD_LIBRARY_PATH})  # the program finds the installed library on its own
  execute_process(COMMAND "${program}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL expected)
    message(FATAL_ERROR "${program} (${rc}) printed:\n${out}${err}\nexpected:\n${expected}")
  endif()
endfunction()

set(prefix "${WORK_DIR}/prefix")
set(installed_examples "${prefix}/share/doc/wexlcalc/examples")
if(STEP STREQUAL "install")
  install_into("${prefix}")
  # The examples and format documents are installed where the manual pages point.
  file(GLOB shipped RELATIVE "${EXAMPLES_DIR}" "${EXAMPLES_DIR}/*")
  list(REMOVE_ITEM shipped quickstart)  # what `make -C examples` leaves in the tree
  foreach(name IN LISTS shipped ITEMS ../record-image.md ../resultset-image.md ../CHANGELOG.md)
    if(NOT EXISTS "${installed_examples}/${name}")
      message(FATAL_ERROR "${name} is not installed in ${installed_examples}")
    endif()
  endforeach()
elseif(STEP STREQUAL "cmake")
  # The installed copy of the examples, built as a user of the package would.
  set(build "${WORK_DIR}/cmake-build")
  file(REMOVE_RECURSE "${build}")
  build_against("${prefix}" "${installed_examples}" "${build}")
  check_program("${build}/quickstart")
elseif(STEP STREQUAL "pkgconfig")
  find_program(MAKE_PROGRAM NAMES gmake make REQUIRED)
  set(build "${WORK_DIR}/pkgconfig-build")
  file(REMOVE_RECURSE "${build}")
  file(MAKE_DIRECTORY "${build}")
  use_installed_pkgconfig("${prefix}")
  run("${MAKE_PROGRAM}" -f "${EXAMPLES_DIR}/Makefile" "OUT=${build}" "CXX=${CXX}"
    "CXXFLAGS=-O2 -Wall -Wextra -Wpedantic -Werror ${CXX_FLAGS}")
  check_program("${build}/quickstart")
else()
  message(FATAL_ERROR "unknown STEP '${STEP}'")
endif()
