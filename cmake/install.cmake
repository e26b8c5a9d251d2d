# Installation of the library with its two companions in one folder (the
# library loads them from its own folder), the header, a pkg-config file and
# a CMake package. Included from the top level once every target exists.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(TARGET wendrelPyx)
  install(TARGETS wendrelPyx
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
            NAMELINK_COMPONENT devel)
  install(FILES ${PROJECT_SOURCE_DIR}/include/wendrelPyx.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT devel)

  # Both files locate the prefix from where they are installed, so the tree
  # also works after `cmake --install --prefix` into another folder.
  set(_wendrel_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  set(_wendrel_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/wendrelPyx)
  foreach(var CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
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
  install(TARGETS qor_engine
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)
endif()

# `pyx demo` looks for its two helpers in its own folder.
foreach(helper npki-keygen tsa-server)
  if(TARGET ${helper})
    install(TARGETS ${helper}
      RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT demo)
  endif()
endforeach()
