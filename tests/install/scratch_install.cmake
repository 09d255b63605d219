# What the checks of the installed package share (install/check.cmake, examples/check.cmake):
# the build installed into a scratch prefix, and consumers built against that prefix. Uses
# BUILD_DIR, CXX, CXX_FLAGS and GENERATOR of the including script.

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " cmd "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${cmd}")
  endif()
endfunction()

# Installs the build into prefix, emptied first.
function(install_into prefix)
  file(REMOVE_RECURSE "${prefix}")
  run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")
endfunction()

# Configures and builds the CMake project in source as a user of the package in prefix would.
function(build_against prefix source build)
  run(${CMAKE_COMMAND} -S "${source}" -B "${build}" -G "${GENERATOR}"
    "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
  run(${CMAKE_COMMAND} --build "${build}")
endfunction()

# Points pkg-config at the wexlcalc.pc installed in prefix.
function(use_installed_pkgconfig prefix)
  file(GLOB_RECURSE pc_files "${prefix}/*/wexlcalc.pc")
  list(GET pc_files 0 pc_file)
  get_filename_component(pc_dir "${pc_file}" DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
endfunction()
