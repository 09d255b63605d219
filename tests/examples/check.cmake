# One step of the example tests (tests/examples.cmake), run by CTest with -DSTEP (install,
# cmake or pkgconfig), -DBUILD_DIR, -DEXAMPLES_DIR, -DWORK_DIR, -DCXX, -DCXX_FLAGS, -DGENERATOR.
cmake_minimum_required(VERSION 3.16)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " cmd "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${cmd}")
  endif()
endfunction()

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
  file(REMOVE_RECURSE "${prefix}")
  run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")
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
  run(${CMAKE_COMMAND} -S "${installed_examples}" -B "${build}" -G "${GENERATOR}"
    "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
  run(${CMAKE_COMMAND} --build "${build}")
  check_program("${build}/quickstart")
elseif(STEP STREQUAL "pkgconfig")
  find_program(MAKE_PROGRAM NAMES gmake make REQUIRED)
  set(build "${WORK_DIR}/pkgconfig-build")
  file(REMOVE_RECURSE "${build}")
  file(MAKE_DIRECTORY "${build}")
  file(GLOB_RECURSE pc_files "${prefix}/*/wexlcalc.pc")
  list(GET pc_files 0 pc_file)
  get_filename_component(pc_dir "${pc_file}" DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
  run("${MAKE_PROGRAM}" -f "${EXAMPLES_DIR}/Makefile" "OUT=${build}" "CXX=${CXX}"
    "CXXFLAGS=-O2 -Wall -Werror ${CXX_FLAGS}")
  check_program("${build}/quickstart")
else()
  message(FATAL_ERROR "unknown STEP '${STEP}'")
endif()
