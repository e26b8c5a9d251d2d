# Moves the debug information of one installed file into FILE's folder
# under .debug/NAME.debug (where debuggers look for a debug link) and strips
# FILE.   cmake -DFILE=path -DOBJCOPY=objcopy -DSTRIP=strip -P strip_installed.cmake
get_filename_component(dir "${FILE}" DIRECTORY)
get_filename_component(name "${FILE}" NAME)
set(debug "${dir}/.debug/${name}.debug")
file(MAKE_DIRECTORY "${dir}/.debug")
foreach(step
    "${OBJCOPY};--only-keep-debug;${FILE};${debug}"
    "${STRIP};--strip-debug;--strip-unneeded;${FILE}"
    "${OBJCOPY};--add-gnu-debuglink=${debug};${FILE}")
  execute_process(COMMAND ${step} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot split the debug information of ${FILE}")
  endif()
endforeach()
message(STATUS "Stripped: ${FILE} (debug information in ${debug})")
