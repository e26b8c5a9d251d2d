# Man pages for pyx and npki-keygen, made from their --help by help2man
# (Debian's help2man package; scripts/setup.sh installs it), and the bash
# completion of pyx. Both are installed with the programs. A build for
# another system cannot run the programs it makes, so it has no man pages.
# Windows has neither man nor bash: the package stays as it was.
if(WIN32)
  return()
endif()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/pyx.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME pyx COMPONENT runtime)
if(CMAKE_CROSSCOMPILING)
  return()
endif()
find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
  message(WARNING "help2man not found: no man pages (scripts/setup.sh "
                  "installs it)")
  return()
endif()
set(PYX_MAN_DIR ${CMAKE_BINARY_DIR}/man/man1)
set(PYX_MAN_PAGES ${PYX_MAN_DIR}/pyx.1)
add_custom_command(
  OUTPUT ${PYX_MAN_DIR}/pyx.1
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PYX_MAN_DIR}
  COMMAND ${CMAKE_COMMAND} -DPYX=$<TARGET_FILE:pyx>
          -DOUT=${CMAKE_CURRENT_BINARY_DIR}/pyx-commands.h2m
          -P ${CMAKE_CURRENT_LIST_DIR}/command_help.cmake
  COMMAND ${HELP2MAN} --no-info --section 1
          --name "sign, verify, encrypt and time-stamp with the user's certificate"
          --version-string ${PROJECT_VERSION}
          --include ${CMAKE_CURRENT_BINARY_DIR}/pyx-commands.h2m
          --output ${PYX_MAN_DIR}/pyx.1 $<TARGET_FILE:pyx>
  DEPENDS pyx ${CMAKE_CURRENT_LIST_DIR}/command_help.cmake
  COMMENT "Man page of pyx"
  VERBATIM)
if(TARGET npki-keygen)
  list(APPEND PYX_MAN_PAGES ${PYX_MAN_DIR}/npki-keygen.1)
  add_custom_command(
    OUTPUT ${PYX_MAN_DIR}/npki-keygen.1
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PYX_MAN_DIR}
    COMMAND ${HELP2MAN} --no-info --section 1
            --name "make test NPKI certificates and keys"
            --version-string ${PROJECT_VERSION}
            --output ${PYX_MAN_DIR}/npki-keygen.1 $<TARGET_FILE:npki-keygen>
    DEPENDS npki-keygen
    COMMENT "Man page of npki-keygen"
    VERBATIM)
endif()
add_custom_target(pyx_man_pages ALL DEPENDS ${PYX_MAN_PAGES})
install(FILES ${PYX_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT runtime)
