# wendrel_version_resource(TARGET DESCRIPTION): gives a Windows DLL or EXE
# its version resource (file and product version, product name and the
# description), compiled by windres from version.rc.in. Nothing elsewhere.
function(wendrel_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(WENDREL_VR_TYPE VFT_APP)
  else()
    set(WENDREL_VR_TYPE VFT_DLL)
  endif()
  # The file's name as the build gives it, filled in at generation.
  set(WENDREL_VR_NAME "$<TARGET_FILE_BASE_NAME:${target}>")
  set(WENDREL_VR_FILE "$<TARGET_FILE_NAME:${target}>")
  set(WENDREL_VR_DESCRIPTION ${description})
  # Four numbers, the last the build number 0.
  string(REPLACE "." "," WENDREL_VR_NUMBERS "${PROJECT_VERSION},0")
  set(rc ${CMAKE_BINARY_DIR}/version-resources/${target}.rc)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/version.rc.in ${rc}.in
                 @ONLY)
  file(GENERATE OUTPUT ${rc} INPUT ${rc}.in)
  target_sources(${target} PRIVATE ${rc})
endfunction()
