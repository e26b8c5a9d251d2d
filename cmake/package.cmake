# The Windows release package, which scripts/package.sh --windows zips from
# the install tree: every DLL and EXE of the project with a version
# resource, the MSVC import library wendrelPyx.lib made from wendrelPyx.def,
# and README.txt and LICENSE.txt at the package's top. The install strips
# the binaries (cmake/install.cmake); the package keeps their debug
# information out of the main zip.
if(NOT WIN32)
  return()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/windows/version_resource.cmake)
# What the package holds, built without the tests by
# `cmake --build build-windows --target wendrel_package_contents`.
add_custom_target(wendrel_package_contents)
foreach(entry
    "wendrelPyx|wendrelPyx electronic signature library"
    "qor_engine|wendrelPyx reference crypto Engine"
    "tavlo_dialog|wendrelPyx reference certificate selection Dialog"
    "pyx|pyx, the wendrelPyx command-line client"
    "npki-keygen|Test CA and user certificate maker for pyx demo"
    "tsa-server|Test time-stamp server for pyx demo")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 target)
  list(GET entry 1 description)
  if(TARGET ${target})
    wendrel_version_resource(${target} "${description}")
    add_dependencies(wendrel_package_contents ${target})
  endif()
endforeach()

# pyx.exe demo checks its results with the openssl.exe built from the same
# OpenSSL source as the DLLs (scripts/windows/engine-deps.sh): beside
# pyx.exe in the build tree and in the package.
if(TARGET pyx)
  find_program(WENDREL_WINDOWS_OPENSSL openssl.exe
               PATHS ${WENDREL_WINDOWS_ENGINE_DEPS}/bin NO_DEFAULT_PATH)
  if(NOT WENDREL_WINDOWS_OPENSSL)
    message(FATAL_ERROR "no openssl.exe in ${WENDREL_WINDOWS_ENGINE_DEPS}/bin: "
            "scripts/windows/engine-deps.sh builds it")
  endif()
  file(COPY ${WENDREL_WINDOWS_OPENSSL}
       DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  install(PROGRAMS ${WENDREL_WINDOWS_OPENSSL}
    DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT demo)
  if(WENDREL_STRIP_INSTALLS)
    wendrel_strip_on_install("${CMAKE_INSTALL_BINDIR}/openssl.exe" openssl.exe)
  endif()
endif()

if(TARGET wendrelPyx)
  # The import library MSVC's linker reads, by name with each export's
  # ordinal as its hint, as `lib /def:` would make it.
  find_program(WENDREL_LLVM_DLLTOOL llvm-dlltool REQUIRED)
  set(_wendrel_msvc_implib ${CMAKE_BINARY_DIR}/lib/wendrelPyx.lib)
  add_custom_command(OUTPUT ${_wendrel_msvc_implib}
    COMMAND ${WENDREL_LLVM_DLLTOOL} -m i386:x86-64
            -d ${PROJECT_SOURCE_DIR}/src/wendrelPyx.def -D wendrelPyx.dll
            -l ${_wendrel_msvc_implib}
    DEPENDS ${PROJECT_SOURCE_DIR}/src/wendrelPyx.def
    COMMENT "Making the MSVC import library wendrelPyx.lib")
  add_custom_target(wendrel_msvc_import_library ALL
                    DEPENDS ${_wendrel_msvc_implib})
  add_dependencies(wendrel_package_contents wendrel_msvc_import_library)
  install(FILES ${_wendrel_msvc_implib}
    DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT devel)

  configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/README.txt.in
                 ${CMAKE_BINARY_DIR}/package/README.txt @ONLY
                 NEWLINE_STYLE WIN32)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE.txt
                 ${CMAKE_BINARY_DIR}/package/LICENSE.txt @ONLY
                 NEWLINE_STYLE WIN32)
  install(FILES ${CMAKE_BINARY_DIR}/package/README.txt
                ${CMAKE_BINARY_DIR}/package/LICENSE.txt
    DESTINATION . COMPONENT runtime)
endif()

# The licences of what the package carries besides the project's own code,
# from the Debian packages whose sources the Windows dependencies are built
# from (scripts/windows/engine-deps.sh, deps.sh) and of the cross-compiler's
# runtime.
if(TARGET wendrelPyx)
  foreach(entry
      "openssl|/usr/share/doc/libssl-dev/copyright"
      "openssl-apache-2.0|/usr/share/common-licenses/Apache-2.0"
      "curl|/usr/share/doc/libcurl4-openssl-dev/copyright"
      "jsoncpp|/usr/share/doc/libjsoncpp-dev/copyright"
      "gcc-runtime|/usr/share/doc/gcc-mingw-w64-base/copyright"
      "mingw-w64|/usr/share/doc/mingw-w64-common/copyright")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 name)
    list(GET entry 1 file)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "${file} is missing: the package needs its licence")
    endif()
    configure_file(${file} ${CMAKE_BINARY_DIR}/package/licenses/${name}.txt
                   COPYONLY)
    install(FILES ${CMAKE_BINARY_DIR}/package/licenses/${name}.txt
      DESTINATION licenses COMPONENT runtime)
  endforeach()
endif()
