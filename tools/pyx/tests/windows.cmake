# pyx.exe's tests under Wine, with the reference Engine and Dialog and the
# Linux openssl. Included from CMakeLists.txt on Windows builds.
add_test(NAME pyx.windows_cli
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows_cli_test.sh
          ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE_DIR:pyx>)
set_tests_properties(pyx.windows_cli PROPERTIES TIMEOUT 300 LABELS pyx)
