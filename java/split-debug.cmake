# Makes the library that ships: a copy of the built one with its run path set to LLDB's library directory
# alone (the build tree's run path may hold an empty entry, which the loader reads as the working
# directory), stripped of debug information and symbols, and linked by name to a separate file that keeps
# that debug information for debuggers (objcopy --only-keep-debug, --add-gnu-debuglink).
# Run with cmake -P and these variables:
#   LIBRARY OUTPUT (the stripped library; the debug file is OUTPUT.debug) OBJCOPY STRIP RUNPATH
foreach(var LIBRARY OUTPUT OBJCOPY STRIP RUNPATH)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "split-debug.cmake: ${var} is not set")
  endif()
endforeach()

get_filename_component(dir "${OUTPUT}" DIRECTORY)
get_filename_component(name "${OUTPUT}" NAME)
file(MAKE_DIRECTORY "${dir}")
file(COPY_FILE "${LIBRARY}" "${OUTPUT}.full")
file(RPATH_SET FILE "${OUTPUT}.full" NEW_RPATH "${RUNPATH}")

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${dir}" RESULT_VARIABLE result ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    file(REMOVE "${OUTPUT}.full" "${OUTPUT}.tmp")
    message(FATAL_ERROR "split-debug.cmake: ${ARGN} failed (${result}): ${error}")
  endif()
endfunction()
run("${OBJCOPY}" --only-keep-debug "${name}.full" "${name}.debug")
run("${STRIP}" --strip-debug --strip-unneeded -o "${name}.tmp" "${name}.full")
# The link holds the debug file's base name and checksum; debuggers look for it beside the library.
run("${OBJCOPY}" "--add-gnu-debuglink=${name}.debug" "${name}.tmp")
file(REMOVE "${OUTPUT}.full")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
