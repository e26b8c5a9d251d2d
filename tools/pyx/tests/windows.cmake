# pyx.exe's tests under Wine, with the reference Engine and Dialog and the
# Linux openssl. Included from CMakeLists.txt on Windows builds.
add_test(NAME pyx.windows_cli
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows_cli_test.sh
          ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE_DIR:pyx>)
set_tests_properties(pyx.windows_cli PROPERTIES TIMEOUT 300 LABELS pyx)

add_test(NAME pyx.windows_package
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows_package_test.sh
          ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR}
          ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(pyx.windows_package PROPERTIES TIMEOUT 300 LABELS pyx)
