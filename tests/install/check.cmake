# Run by CTest with -DBUILD_DIR, -DSOURCE_DIR, -DWORK_DIR, -DCXX, -DCXX_FLAGS, -DGENERATOR and
# -DPROGRAMS (the programs the build installs).
cmake_minimum_required(VERSION 3.16)

include("${CMAKE_CURRENT_LIST_DIR}/scratch_install.cmake")

set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
install_into("${prefix}")

# 0. Every installed program starts from the prefix, finding the library beside it and no other
# (no loader path of the build tree), and each has its manual page.
unset(ENV{LD_LIBRARY_PATH})
foreach(name IN LISTS PROGRAMS)
  if(NOT EXISTS "${prefix}/bin/${name}")
    message(FATAL_ERROR "${name} is not installed in ${prefix}/bin")
  endif()
  if(NOT EXISTS "${prefix}/share/man/man1/${name}.1")
    message(FATAL_ERROR "the manual page of ${name} is not installed in ${prefix}/share/man/man1")
  endif()
endforeach()
# The pages read as manual pages where man is installed, without a warning of the formatter.
find_program(MAN man)
if(MAN)
  foreach(name IN LISTS PROGRAMS)
    execute_process(COMMAND "${MAN}" --warnings -l "${prefix}/share/man/man1/${name}.1"
      RESULT_VARIABLE rc OUTPUT_VARIABLE page ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT err STREQUAL "" OR NOT page MATCHES "EXIT STATUS")
      message(FATAL_ERROR "man -l ${name}.1 (${rc}): ${err}")
    endif()
  endforeach()
endif()
file(GLOB installed "${prefix}/bin/*")
foreach(program IN LISTS installed)
  execute_process(COMMAND "${program}" --help RESULT_VARIABLE rc OUTPUT_QUIET
    ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "installed ${program} does not start (${rc}): ${err}")
  endif()
endforeach()
if("wexlcalc" IN_LIST PROGRAMS)
  execute_process(COMMAND "${prefix}/bin/wexlcalc" 0.1 0.2 +
    OUTPUT_VARIABLE out OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "0.3")
    message(FATAL_ERROR "installed wexlcalc 0.1 0.2 + gave ${rc}: ${out}")
  endif()
endif()

# 1. CMake package.
build_against("${prefix}" "${SOURCE_DIR}" "${WORK_DIR}/cmake-build")
run("${WORK_DIR}/cmake-build/wexl_install_check")
run("${WORK_DIR}/cmake-build/wexl_cxx20_check")

# 2. pkg-config, with the .pc file found where it was installed.
find_program(PKG_CONFIG pkg-config)
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config is missing (make deps installs it)")
endif()
use_installed_pkgconfig("${prefix}")
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs wexlcalc
  OUTPUT_VARIABLE pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config --cflags --libs wexlcalc failed")
endif()
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(extra_flags UNIX_COMMAND "${CXX_FLAGS}")
set(program "${WORK_DIR}/pkg-config-check")
run(${CXX} ${extra_flags} "${SOURCE_DIR}/main.cpp" -o "${program}" ${pc_flags})
# The library is found by the path pkg-config gave, not by one of the build tree.
string(REGEX MATCH "-L[^;]*" libdir_flag "${pc_flags}")
string(SUBSTRING "${libdir_flag}" 2 -1 libdir)
set(ENV{LD_LIBRARY_PATH} "${libdir}")
run("${program}")
# The flags name no standard: the consumer's own one applies.
if(pc_flags MATCHES "-std=")
  message(FATAL_ERROR "pkg-config --cflags wexlcalc forces a standard: ${pc_flags}")
endif()
# The headers come by -I here, not as system headers: a strict build sees their warnings.
run(${CXX} ${extra_flags} -std=c++20 -Wall -Wextra -Wpedantic -Werror
  "${SOURCE_DIR}/cxx20_consumer.cpp" -o "${program}-cxx20" ${pc_flags})
run("${program}-cxx20")
