# The Windows package: `cpack -G ZIP` in the build folder makes
# wendrelPyx-<version>-win64.zip from the install rules, one top folder with
# bin (wendrelPyx.dll, both companions, OpenSSL's DLLs and legacy module,
# pyx.exe, npki-keygen.exe), include and lib (the import library, the .def,
# the pkg-config file and the CMake package).
if(NOT WIN32)
  return()
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME wendrelPyx)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_PACKAGE_FILE_NAME wendrelPyx-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# Everything in one archive, whatever component the rules name.
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_PACKAGE_CHECKSUM SHA256)
include(CPack)
