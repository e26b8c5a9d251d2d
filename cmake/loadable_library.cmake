# The three libraries that are loaded at run time and unloaded again (the
# library, the Engine and the Dialog) and every object that goes into them.
#
# g++ marks some symbols STB_GNU_UNIQUE, which makes a shared object
# impossible to unload; each of them must really go away on its last
# dlclose. clang has neither such symbols nor the flag. WENDREL_NO_GNU_UNIQUE
# is the compile option for every target whose objects end up in a loadable
# library (stand-in companions of the tests and benchmarks included).
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-fno-gnu-unique WENDREL_HAS_NO_GNU_UNIQUE)
set(WENDREL_NO_GNU_UNIQUE
    $<$<BOOL:${WENDREL_HAS_NO_GNU_UNIQUE}>:-fno-gnu-unique>)

# wendrel_loadable_library(<target> EXPORTS <exports.map> DEF <file.def>
#                          [OUTPUT_NAME <name>] [SOURCES <source>...])
# A shared library that exports what EXPORTS (Linux version script) or DEF
# (Windows module-definition file, which gives every export its ordinal)
# names and nothing else, and that resolves everything at link time. With
# OUTPUT_NAME it is called <name>.dll on both systems, as its host loads it.
function(wendrel_loadable_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXPORTS;DEF;OUTPUT_NAME" "SOURCES")
  if(WIN32)
    add_library(${target} SHARED ${arg_SOURCES} ${arg_DEF})
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
    set_target_properties(${target} PROPERTIES PREFIX "")
  else()
    add_library(${target} SHARED ${arg_SOURCES})
    # The sanitizer runtimes come from the host process, so only a plain
    # build can insist on resolving everything at link time.
    target_link_options(${target} PRIVATE
      -Wl,--version-script=${arg_EXPORTS}
      $<$<NOT:$<BOOL:${WENDREL_SANITIZE}>>:-Wl,--no-undefined>)
    set_target_properties(${target} PROPERTIES
      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
      LINK_DEPENDS ${arg_EXPORTS})
    if(arg_OUTPUT_NAME)
      set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".dll")
    endif()
  endif()
  target_compile_options(${target} PRIVATE ${WENDREL_NO_GNU_UNIQUE})
  if(arg_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${arg_OUTPUT_NAME})
  endif()
endfunction()
