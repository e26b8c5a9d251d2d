# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the posix
# thread model, which std::thread and std::mutex of the runtime need).
# Tests run under Wine through scripts/windows/wine-run.sh, which keeps a
# Wine prefix inside the build folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(WENDREL_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${WENDREL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WENDREL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${WENDREL_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${WENDREL_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${WENDREL_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

# The dependencies built for Windows (JsonCpp, GoogleTest) live in a prefix
# of their own, made by scripts/windows/deps.sh; nothing of the build
# machine's own libraries may be found.
set(WENDREL_WINDOWS_DEPS "" CACHE PATH "Prefix of the Windows dependencies")
# OpenSSL and libcurl for the reference Engine (scripts/windows/engine-deps.sh).
set(WENDREL_WINDOWS_ENGINE_DEPS "" CACHE PATH
    "Prefix of the Engine's Windows dependencies")
set(CMAKE_FIND_ROOT_PATH /usr/${WENDREL_MINGW_TRIPLET} ${WENDREL_WINDOWS_DEPS}
    ${WENDREL_WINDOWS_ENGINE_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(WENDREL_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} ${WENDREL_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

get_filename_component(_wendrel_root ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${_wendrel_root}/scripts/windows/wine-run.sh ${CMAKE_BINARY_DIR}/wine-prefix)
