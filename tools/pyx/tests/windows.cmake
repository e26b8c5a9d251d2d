# pyx.exe's tests under Wine, with the reference Engine and Dialog and the
# Linux openssl. Included from CMakeLists.txt on Windows builds.
add_test(NAME pyx.windows_cli
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows_cli_test.sh
          ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE_DIR:pyx>)
set_tests_properties(pyx.windows_cli PROPERTIES TIMEOUT 300 LABELS pyx)

# The demo needs the test TSA server, a Linux program that the Windows build
# does not make: scripts/windows/configure.sh builds it and names it here.
set(WENDREL_LINUX_TSA_SERVER "" CACHE FILEPATH
    "The Linux tsa-server that pyx.exe demo starts under Wine")
if(NOT WENDREL_LINUX_TSA_SERVER)
  message(STATUS "pyx.exe demo tests: no WENDREL_LINUX_TSA_SERVER, not run")
  return()
endif()

# pyx.exe as demo_test.sh runs it: through Wine, told where the server is.
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "\" \"" PYX_EMULATOR)
set(PYX_WINE_COMMAND ${CMAKE_CURRENT_BINARY_DIR}/pyx-wine.sh)
file(GENERATE OUTPUT ${PYX_WINE_COMMAND}
     CONTENT "#!/bin/sh\nWENDREL_TSA_SERVER=\"${WENDREL_LINUX_TSA_SERVER}\" exec \"${PYX_EMULATOR}\" \"$<TARGET_FILE:pyx>\" \"$@\"\n"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                      GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
add_test(NAME pyx.windows_demo
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/demo_test.sh ${PYX_WINE_COMMAND})
set_tests_properties(pyx.windows_demo PROPERTIES TIMEOUT 300 LABELS pyx)

add_test(NAME pyx.windows_package
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows_package_test.sh
          ${PROJECT_SOURCE_DIR}/scripts/windows/make-package.sh
          ${CMAKE_BINARY_DIR} ${WENDREL_LINUX_TSA_SERVER}
          ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(pyx.windows_package PROPERTIES TIMEOUT 300 LABELS pyx)

# pyx.windows_cli checks that no pyx.exe left its temporary file in the
# prefix's temporary folder, which every pyx.exe of these tests shares.
set_tests_properties(pyx.windows_cli pyx.windows_demo pyx.windows_package
                     PROPERTIES RESOURCE_LOCK pyx_windows_temp)
