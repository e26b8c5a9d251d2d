# Installation of the library with its two companions in one folder (the
# library loads them from its own folder), the header, a pkg-config file and
# a CMake package. Included from the top level once every target exists.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(TARGET wendrelPyx)
  if(WIN32)
    # Windows keeps DLLs in bin, the companions beside them; the import
    # library for mingw and the module-definition file, from which MSVC
    # users make theirs (lib /def:wendrelPyx.def), go to lib.
    install(TARGETS wendrelPyx
      RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
      ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT devel)
    install(FILES ${PROJECT_SOURCE_DIR}/src/wendrelPyx.def
      DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT devel)
    set(WENDREL_INSTALLED_LIBRARY ${CMAKE_INSTALL_BINDIR}/wendrelPyx.dll)
    set(WENDREL_INSTALLED_IMPLIB
        "\n    IMPORTED_IMPLIB \"\${_wendrel_prefix}/${CMAKE_INSTALL_LIBDIR}/libwendrelPyx.dll.a\"")
  else()
    install(TARGETS wendrelPyx
      LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
              NAMELINK_COMPONENT devel)
    set(WENDREL_INSTALLED_LIBRARY ${CMAKE_INSTALL_LIBDIR}/libwendrelPyx.so)
    set(WENDREL_INSTALLED_IMPLIB "")
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/include/wendrelPyx.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT devel)

  # Both files locate the prefix from where they are installed, so the tree
  # also works after `cmake --install --prefix` into another folder.
  set(_wendrel_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  set(_wendrel_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/wendrelPyx)
  foreach(var CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_BINDIR)
    if(IS_ABSOLUTE "${${var}}")
      message(FATAL_ERROR
        "${var} must be relative to the prefix for a relocatable install")
    endif()
  endforeach()
  file(RELATIVE_PATH WENDREL_PC_TO_PREFIX
       /prefix/${_wendrel_pc_dir} /prefix)
  file(RELATIVE_PATH WENDREL_CMAKE_TO_PREFIX
       /prefix/${_wendrel_cmake_dir} /prefix)

  configure_file(${CMAKE_CURRENT_LIST_DIR}/wendrelPyx.pc.in
                 ${CMAKE_BINARY_DIR}/install/wendrelPyx.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/install/wendrelPyx.pc
    DESTINATION ${_wendrel_pc_dir} COMPONENT devel)

  configure_file(${CMAKE_CURRENT_LIST_DIR}/wendrelPyxConfig.cmake.in
                 ${CMAKE_BINARY_DIR}/install/wendrelPyxConfig.cmake @ONLY)
  write_basic_package_version_file(
    ${CMAKE_BINARY_DIR}/install/wendrelPyxConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/install/wendrelPyxConfig.cmake
                ${CMAKE_BINARY_DIR}/install/wendrelPyxConfigVersion.cmake
    DESTINATION ${_wendrel_cmake_dir} COMPONENT devel)
endif()

if(TARGET qor_engine)
  if(WIN32)
    # Beside wendrelPyx.dll, with the OpenSSL DLLs and the legacy provider
    # module it loads from its own folder; nobody links to the Engine, so
    # its import library is not installed.
    install(FILES $<TARGET_FILE:qor_engine> ${QOR_OPENSSL_RUNTIME}
      DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  else()
    install(TARGETS qor_engine
      LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)
  endif()
endif()

# `pyx demo` looks for its two helpers beside itself, then in
# libexec/wendrelPyx: the test TSA server is no program for users' PATH.
if(TARGET npki-keygen)
  install(TARGETS npki-keygen
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT demo)
endif()
# On Windows it lies beside pyx.exe: a Windows tree has no libexec.
if(WIN32)
  set(WENDREL_TSA_SERVER_DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
  set(WENDREL_TSA_SERVER_DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/wendrelPyx)
endif()
if(TARGET tsa-server)
  install(TARGETS tsa-server
    RUNTIME DESTINATION ${WENDREL_TSA_SERVER_DESTINATION} COMPONENT demo)
endif()

# Release installs are stripped; the debug information goes beside each file
# into .debug/, linked with a debug link. Windows keeps its DLLs in bin, the
# OpenSSL DLLs among them.
function(wendrel_strip_on_install file label)
  install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\"
    -DFILE=\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}
    -DOBJCOPY=${CMAKE_OBJCOPY} -DSTRIP=${CMAKE_STRIP}
    -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/strip_installed.cmake
    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR \"stripping ${label} failed\")
    endif()")
endfunction()
set(WENDREL_STRIP_INSTALLS OFF)
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND CMAKE_OBJCOPY AND CMAKE_STRIP)
  set(WENDREL_STRIP_INSTALLS ON)
endif()
if(WENDREL_STRIP_INSTALLS)
  if(WIN32)
    set(_wendrel_dll_dir ${CMAKE_INSTALL_BINDIR})
  else()
    set(_wendrel_dll_dir ${CMAKE_INSTALL_LIBDIR})
  endif()
  foreach(entry "wendrelPyx|${_wendrel_dll_dir}"
                "qor_engine|${_wendrel_dll_dir}"
                "tavlo_dialog|${_wendrel_dll_dir}"
                "pyx|${CMAKE_INSTALL_BINDIR}"
                "npki-keygen|${CMAKE_INSTALL_BINDIR}"
                "tsa-server|${WENDREL_TSA_SERVER_DESTINATION}")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 target)
    list(GET entry 1 destination)
    if(TARGET ${target})
      wendrel_strip_on_install(
        "${destination}/$<TARGET_FILE_NAME:${target}>" ${target})
    endif()
  endforeach()
  if(WIN32)
    foreach(file ${QOR_OPENSSL_RUNTIME})
      get_filename_component(name ${file} NAME)
      wendrel_strip_on_install("${CMAKE_INSTALL_BINDIR}/${name}" ${name})
    endforeach()
  endif()
endif()
