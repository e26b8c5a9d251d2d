# pyx.exe's tests under Wine, with the reference Engine and Dialog (the
# command tests check pyx.exe's files with the Linux openssl). Included from
# CMakeLists.txt on Windows builds.
add_test(NAME pyx.windows_cli
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows_cli_test.sh
          ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE_DIR:pyx>)
set_tests_properties(pyx.windows_cli PROPERTIES TIMEOUT 300 LABELS pyx)

# pyx.exe demo as demo_test.sh runs it, through Wine, with its Windows
# helpers beside it: npki-keygen.exe, tsa-server.exe and openssl.exe.
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "\" \"" PYX_EMULATOR)
set(PYX_WINE_COMMAND ${CMAKE_CURRENT_BINARY_DIR}/pyx-wine.sh)
file(GENERATE OUTPUT ${PYX_WINE_COMMAND}
     CONTENT "#!/bin/sh\nexec \"${PYX_EMULATOR}\" \"$<TARGET_FILE:pyx>\" \"$@\"\n"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                      GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
add_test(NAME pyx.windows_demo
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/demo_test.sh ${PYX_WINE_COMMAND})
set_tests_properties(pyx.windows_demo PROPERTIES TIMEOUT 300 LABELS pyx)

# The zip unpacked into a fresh folder: pyx.exe's commands, and the demo
# with nothing but the package (no Linux openssl, no Windows dependency
# cache, no build folder to be found).
add_test(NAME pyx.windows_package
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows_package_test.sh
          ${PROJECT_SOURCE_DIR}/scripts/windows/make-package.sh
          ${CMAKE_BINARY_DIR} ${WENDREL_WINDOWS_ENGINE_DEPS}
          ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(pyx.windows_package PROPERTIES TIMEOUT 300 LABELS pyx)

# pyx.windows_cli checks that no pyx.exe left its temporary file in the
# prefix's temporary folder, which every pyx.exe of these tests shares.
set_tests_properties(pyx.windows_cli pyx.windows_demo pyx.windows_package
                     PROPERTIES RESOURCE_LOCK pyx_windows_temp)
