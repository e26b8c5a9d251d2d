# Sources kept in one folder ("room") per job; a room's system side is
# posix_*.cc or win32_*.cc, and only this system's side is built. Headers are
# included by their path from <folder> ("keys/private_key.h"), so that no two
# are reached by the same bare name.
#
# wendrel_source_rooms(DIR <folder> ROOMS <room>...
#                      SOURCES <variable> INCLUDES <variable>)
# sets the two variables to the rooms' sources and the include directory
# (<folder> itself). A .cc file
# anywhere else under <folder> stops the configuration: it would quietly
# not be built.
if(WIN32)
  set(WENDREL_SYSTEM win32)
  set(WENDREL_OTHER_SYSTEM posix)
else()
  set(WENDREL_SYSTEM posix)
  set(WENDREL_OTHER_SYSTEM win32)
endif()

function(wendrel_source_rooms)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "DIR;SOURCES;INCLUDES" "ROOMS")
  set(sources)
  foreach(room ${ARG_ROOMS})
    file(GLOB room_sources CONFIGURE_DEPENDS ${ARG_DIR}/${room}/*.cc)
    list(APPEND sources ${room_sources})
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/${WENDREL_OTHER_SYSTEM}_[^/]*$")
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS RELATIVE ${ARG_DIR}
       ${ARG_DIR}/*.cc)
  list(JOIN ARG_ROOMS "|" rooms_regex)
  list(FILTER all_sources EXCLUDE REGEX "^(${rooms_regex})/[^/]+\\.cc$")
  if(all_sources)
    message(FATAL_ERROR "sources outside the folders of ${ARG_DIR}: ${all_sources}")
  endif()
  set(${ARG_SOURCES} ${sources} PARENT_SCOPE)
  set(${ARG_INCLUDES} ${ARG_DIR} PARENT_SCOPE)
endfunction()
