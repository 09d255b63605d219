# Debian packages by CPack (`make package`, in a tree configured for the prefix /usr), one per
# install component:
#   libwexlcalc1     the shared library under its SONAME (libwexlcalc.so.1)
#   libwexlcalc-dev  headers, the libwexlcalc.so link, wexlcalc.pc and the CMake package
#   wexlcalc         wexlcalc and wexl-image, their manual pages, the documents and examples
# Dependencies on system libraries come from dpkg-shlibdeps; the tools' and the development
# files' on the library are of this very version.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wexlcalc)
set(CPACK_PACKAGE_VENDOR "WexlCalc")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
# Each component's description: its first line is the package's summary, the rest CPack
# wraps into the long description.
set(WEXLCALC_PACKAGE_CONTACT "WexlCalc maintainers <wexlcalc@localhost>" CACHE STRING
  "The Maintainer field of the Debian packages")
set(CPACK_PACKAGE_CONTACT "${WEXLCALC_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL runtime development tools)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # NAME_VERSION-REVISION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tools link the library of the runtime package, which dpkg-shlibdeps finds in the staging
# tree; its shlibs file gives later packages built against it their dependency.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  "${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/Linux/DEB/${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-Linux/runtime${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(wexlcalc_exact "(= ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME "libwexlcalc${WEXLCALC_SOVERSION}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "WexlCalc exact decimal calculator and record tables: shared library\nThe library libwexlcalc.so.${WEXLCALC_SOVERSION}: the decimal calculator and its automation object, record tables and their image, result sets and parameter sets, conversions and timers.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libwexlcalc-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libwexlcalc${WEXLCALC_SOVERSION} ${wexlcalc_exact}")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SUGGESTS "wexlcalc")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "WexlCalc exact decimal calculator and record tables: development files\nHeaders (<wexlcalc/wexlcalc.h> and the C++ companion <wexlcalc/wexlcalc.hpp>), the link library, wexlcalc.pc and the CMake package WexlCalc. The examples are in the wexlcalc package.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME wexlcalc)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION math)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libwexlcalc${WEXLCALC_SOVERSION} ${wexlcalc_exact}")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
  "WexlCalc exact decimal calculator and record tables: tools and documents\nwexlcalc evaluates exact decimal RPN expressions; wexl-image shows, checks and makes the library's images. With their manual pages, the format documents and the examples in /usr/share/doc/wexlcalc.")

include(CPack)
