# Builds the self-loading jar: a copy of the class jar with the native library under
# native/<platform>/, the demo's debuggees under fixtures/<platform>/ (listed in index.txt) and the
# licence as META-INF/LICENSE.
# Run with cmake -P and these variables:
#   JAR_TOOL CLASS_JAR OUTPUT_JAR STAGING PLATFORM LIBRARY LICENSE_DIR (holding META-INF/LICENSE)
#   FIXTURES (;-list of files)
foreach(var JAR_TOOL CLASS_JAR OUTPUT_JAR STAGING PLATFORM LIBRARY LICENSE_DIR)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "bundle-jar.cmake: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${STAGING}")
file(MAKE_DIRECTORY "${STAGING}/native/${PLATFORM}" "${STAGING}/fixtures/${PLATFORM}")
file(COPY "${LIBRARY}" DESTINATION "${STAGING}/native/${PLATFORM}")
set(index "")
foreach(fixture IN LISTS FIXTURES)
  get_filename_component(name "${fixture}" NAME)
  file(COPY "${fixture}" DESTINATION "${STAGING}/fixtures/${PLATFORM}")
  string(APPEND index "${name}\n")
endforeach()
file(WRITE "${STAGING}/fixtures/${PLATFORM}/index.txt" "${index}")

file(COPY_FILE "${CLASS_JAR}" "${OUTPUT_JAR}.tmp")
execute_process(COMMAND "${JAR_TOOL}" --update --file "${OUTPUT_JAR}.tmp" -C "${STAGING}" native -C "${STAGING}" fixtures
                        -C "${LICENSE_DIR}" META-INF/LICENSE
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT_JAR}.tmp")
  message(FATAL_ERROR "bundle-jar.cmake: jar --update failed (${result})")
endif()
file(RENAME "${OUTPUT_JAR}.tmp" "${OUTPUT_JAR}")
