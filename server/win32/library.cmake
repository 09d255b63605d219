# The Windows module: WexlCalc.dll on the system's OLE Automation, COM and registry libraries.
set_target_properties(wexlcalc PROPERTIES
  OUTPUT_NAME WexlCalc
  PREFIX ""
  IMPORT_PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
target_link_libraries(wexlcalc PRIVATE oleaut32 ole32 advapi32 uuid)
# Programs land beside the DLL, where the loader finds it.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")

# Resources: server/WexlCalc.rc.in (configured by server/library.cmake) with the type library that widl compiles from
# server/WexlCalc.idl. widl needs the standard IDL files (WEXLCALC_IDL_DIR, unpacked by
# scripts/ensure-windows-tools) and, for importlib, the stdole type libraries that Wine ships.
if(WEXLCALC_RC_SCRIPT)
  enable_language(RC)
  find_program(WEXLCALC_WIDL NAMES ${WEXLCALC_MINGW_TRIPLET}-widl widl REQUIRED)
  set(WEXLCALC_IDL_DIR "${PROJECT_SOURCE_DIR}/.cache/windows/idl" CACHE PATH
    "Folder with the standard IDL files (oaidl.idl, ...)")
  # The type library says which Windows it is for (SYS_WIN32 or SYS_WIN64), and RegisterTypeLib
  # writes its win32 or win64 key by it.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(widl_target -m64)
    set(stdole_dirs /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/wine/x86_64-windows)
  else()
    set(widl_target -m32)
    set(stdole_dirs /usr/lib/i386-linux-gnu/wine/i386-windows /usr/lib/wine/i386-windows)
  endif()
  find_path(WEXLCALC_STDOLE_DIR stdole2.tlb PATHS ${stdole_dirs} NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(tlb_dir "${CMAKE_BINARY_DIR}/generated/typelib")
  file(MAKE_DIRECTORY "${tlb_dir}")
  add_custom_command(
    OUTPUT "${tlb_dir}/WexlCalc.tlb"
    COMMAND "${WEXLCALC_WIDL}" ${widl_target} -t -I "${WEXLCALC_IDL_DIR}" -L "${WEXLCALC_STDOLE_DIR}"
      -o "${tlb_dir}/WexlCalc.tlb" "${PROJECT_SOURCE_DIR}/server/WexlCalc.idl"
    DEPENDS "${PROJECT_SOURCE_DIR}/server/WexlCalc.idl"
    COMMENT "Compiling the type library from WexlCalc.idl"
    VERBATIM)
  target_sources(wexlcalc PRIVATE "${WEXLCALC_RC_SCRIPT}")
  set_source_files_properties("${WEXLCALC_RC_SCRIPT}" PROPERTIES
    OBJECT_DEPENDS "${tlb_dir}/WexlCalc.tlb;${PROJECT_SOURCE_DIR}/server/WexlCalc.rgs;${PROJECT_SOURCE_DIR}/server/resource.h")
  target_include_directories(wexlcalc PRIVATE
    "$<$<COMPILE_LANGUAGE:RC>:${tlb_dir}>" "$<$<COMPILE_LANGUAGE:RC>:${PROJECT_SOURCE_DIR}/server>")
  set(WEXLCALC_RC_FILE "${WEXLCALC_RC_SCRIPT}")
  set(WEXLCALC_RC_INCLUDES "${tlb_dir}" "${PROJECT_SOURCE_DIR}/server")
endif()

# Exports: the .def file is written from the export directives that WEXL_API leaves in the
# objects (the library face, mangled the GCC way) plus the four server entry points under
# their plain names, kept out of the import library as COM expects.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(WEXLCALC_DEF_FILE "${CMAKE_BINARY_DIR}/WexlCalc.def")
add_custom_command(TARGET wexlcalc PRE_LINK
  COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/scripts/make-def"
    --objcopy "${CMAKE_OBJCOPY}" --nm "${CMAKE_NM}" --library WexlCalc.dll
    --output "${WEXLCALC_DEF_FILE}" "$<TARGET_OBJECTS:wexlcalc>"
  COMMAND_EXPAND_LISTS
  VERBATIM)
target_link_options(wexlcalc PRIVATE "${WEXLCALC_DEF_FILE}")

# The unit tests link the same objects statically: with the C++ runtime linked into each
# module, an exception cannot be caught on the far side of a DLL boundary.
add_library(wexlcalc_static STATIC $<TARGET_OBJECTS:wexlcalc>)
target_include_directories(wexlcalc_static INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/include"
  "${WEXLCALC_GENERATED_INCLUDE_DIR}")
target_compile_definitions(wexlcalc_static INTERFACE WEXLCALC_BUILDING)
target_link_libraries(wexlcalc_static INTERFACE oleaut32 ole32 advapi32 uuid)
target_compile_features(wexlcalc_static INTERFACE cxx_std_17)
# A linker takes nothing from an archive that no symbol asks for, so the resources would be
# left out: programs that link the static copy compile them in themselves.
if(WEXLCALC_RC_FILE)
  target_sources(wexlcalc_static INTERFACE "${WEXLCALC_RC_FILE}")
  foreach(dir IN LISTS WEXLCALC_RC_INCLUDES)
    target_include_directories(wexlcalc_static INTERFACE "$<$<COMPILE_LANGUAGE:RC>:${dir}>")
  endforeach()
endif()

# What the Windows package ships beside the DLL (scripts/windows-package), generated from the
# same sources as the module, so that neither can disagree with it: the assembly manifest for
# use without registration (bin/WexlCalc.manifest, private assembly WexlCalc of the build's
# processor architecture, version VERSION.0) and the header for C++ hosts
# (generated/include/WexlCalc.h: IWexlUtlCalc and the GUIDs, by widl from the IDL).
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(manifest_arch amd64)
else()
  set(manifest_arch x86)
endif()
# The assembly version is the project's, read from VERSION: a new VERSION configures again.
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/VERSION")
set(WEXLCALC_MANIFEST_FILE "${CMAKE_BINARY_DIR}/bin/WexlCalc.manifest")
add_custom_command(
  OUTPUT "${WEXLCALC_MANIFEST_FILE}"
  COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/server/generate.py" manifest
    "${PROJECT_SOURCE_DIR}/server/WexlCalc.idl" "${PROJECT_SOURCE_DIR}/server/WexlCalc.rgs"
    "$<TARGET_FILE_NAME:wexlcalc>" ${manifest_arch} "${PROJECT_VERSION}.0"
    "${WEXLCALC_MANIFEST_FILE}"
  DEPENDS "${PROJECT_SOURCE_DIR}/server/generate.py" "${PROJECT_SOURCE_DIR}/server/WexlCalc.idl"
    "${PROJECT_SOURCE_DIR}/server/WexlCalc.rgs" "${PROJECT_SOURCE_DIR}/VERSION"
  COMMENT "Writing the assembly manifest of WexlCalc.dll (${manifest_arch})"
  VERBATIM)
set(WEXLCALC_HOST_HEADER "${CMAKE_BINARY_DIR}/generated/include/WexlCalc.h")
add_custom_command(
  OUTPUT "${WEXLCALC_HOST_HEADER}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/generated/include"
  COMMAND "${WEXLCALC_WIDL}" -h -I "${WEXLCALC_IDL_DIR}" -o "${WEXLCALC_HOST_HEADER}"
    server/WexlCalc.idl
  WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
  DEPENDS "${PROJECT_SOURCE_DIR}/server/WexlCalc.idl"
  COMMENT "Writing the C++ hosts' header WexlCalc.h from WexlCalc.idl"
  VERBATIM)
add_custom_target(wexlcalc_package_files ALL
  DEPENDS "${WEXLCALC_MANIFEST_FILE}" "${WEXLCALC_HOST_HEADER}")
