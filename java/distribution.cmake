# The jars handed to plug-in developers, all named nativescope-<version>:
#   .jar           the class jar plus the native library and the demo's debuggees for this platform,
#                  so it loads its own library and runs `demo` with nothing else but LLDB
#   -sources.jar   the Java sources
#   -javadoc.jar   the API documentation of both native interfaces and their classes
# Every jar carries the licence as META-INF/LICENSE. On ELF systems the library that the jar and the install
# ship is stripped, its debug information kept in a separate file (split-debug.cmake).
# Sets NATIVESCOPE_DIST_JAR, NATIVESCOPE_SOURCES_JAR and NATIVESCOPE_JAVADOC_JAR here, and hands the three
# files and the jar's name to the install rules through the global properties NATIVESCOPE_DIST_JARS and
# NATIVESCOPE_DIST_NAME, and the shipped library (and its debug file, when split) through
# NATIVESCOPE_SHIPPED_LIBRARY and NATIVESCOPE_SHIPPED_DEBUG.

set(NATIVESCOPE_DIST_NAME nativescope-${PROJECT_VERSION})
set(NATIVESCOPE_DIST_JAR ${CMAKE_CURRENT_BINARY_DIR}/${NATIVESCOPE_DIST_NAME}.jar)
set(NATIVESCOPE_SOURCES_JAR ${CMAKE_CURRENT_BINARY_DIR}/${NATIVESCOPE_DIST_NAME}-sources.jar)
set(NATIVESCOPE_JAVADOC_JAR ${CMAKE_CURRENT_BINARY_DIR}/${NATIVESCOPE_DIST_NAME}-javadoc.jar)

# Platform folder names as the loader computes them from os.name and os.arch.
string(TOLOWER "${CMAKE_SYSTEM_NAME}" nativescope_os)
if(nativescope_os STREQUAL "darwin")
  set(nativescope_os macos)
endif()
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" nativescope_arch)
if(nativescope_arch MATCHES "^(amd64|x64)$")
  set(nativescope_arch x86_64)
elseif(nativescope_arch STREQUAL "arm64")
  set(nativescope_arch aarch64)
endif()
set(NATIVESCOPE_PLATFORM ${nativescope_os}-${nativescope_arch})

set(nativescope_license_dir ${CMAKE_CURRENT_BINARY_DIR}/license)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${nativescope_license_dir}/META-INF/LICENSE COPYONLY)

if(TARGET nativescope)
  set(nativescope_shipped_library $<TARGET_FILE:nativescope>)
  set(nativescope_shipped_debug)
  if(CMAKE_OBJCOPY AND CMAKE_STRIP AND NOT WIN32 AND NOT APPLE)
    get_filename_component(nativescope_lldb_libdir "${LLDB_LIBRARY}" DIRECTORY)
    set(nativescope_shipped_library
        ${CMAKE_CURRENT_BINARY_DIR}/shipped/${CMAKE_SHARED_LIBRARY_PREFIX}nativescope${CMAKE_SHARED_LIBRARY_SUFFIX})
    set(nativescope_shipped_debug ${nativescope_shipped_library}.debug)
    add_custom_command(
      OUTPUT ${nativescope_shipped_library} ${nativescope_shipped_debug}
      COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:nativescope> -DOUTPUT=${nativescope_shipped_library}
              -DOBJCOPY=${CMAKE_OBJCOPY} -DSTRIP=${CMAKE_STRIP} -DRUNPATH=${nativescope_lldb_libdir}
              -P ${CMAKE_CURRENT_SOURCE_DIR}/split-debug.cmake
      DEPENDS nativescope ${CMAKE_CURRENT_SOURCE_DIR}/split-debug.cmake
      COMMENT "Stripping the shipped library, its debug information into a file of its own"
      VERBATIM)
  endif()
  set(nativescope_bundled_fixtures)
  set(nativescope_fixture_targets)
  if(TARGET nativescope_fixtures)
    get_directory_property(nativescope_fixture_targets DIRECTORY ${PROJECT_SOURCE_DIR}/tests/fixtures
                           DEFINITION NATIVESCOPE_FIXTURES)
    if(NOT nativescope_fixture_targets)
      message(WARNING "java/: tests/fixtures lists no debuggees in NATIVESCOPE_FIXTURES; the jar's demo "
                      "will need -Dnativescope.fixtures.dir")
    endif()
    foreach(fixture IN LISTS nativescope_fixture_targets)
      list(APPEND nativescope_bundled_fixtures $<TARGET_FILE:${fixture}>)
    endforeach()
    file(GLOB nativescope_fixture_scripts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/fixtures/*.py)
    list(APPEND nativescope_bundled_fixtures ${nativescope_fixture_scripts})
  endif()
  add_custom_command(
    OUTPUT ${NATIVESCOPE_DIST_JAR}
    COMMAND ${CMAKE_COMMAND}
            -DJAR_TOOL=${Java_JAR_EXECUTABLE}
            -DCLASS_JAR=${NATIVESCOPE_CLI_JAR}
            -DOUTPUT_JAR=${NATIVESCOPE_DIST_JAR}
            -DSTAGING=${CMAKE_CURRENT_BINARY_DIR}/bundle
            -DPLATFORM=${NATIVESCOPE_PLATFORM}
            -DLIBRARY=${nativescope_shipped_library}
            -DLICENSE_DIR=${nativescope_license_dir}
            "-DFIXTURES=${nativescope_bundled_fixtures}"
            -P ${CMAKE_CURRENT_SOURCE_DIR}/bundle-jar.cmake
    DEPENDS ${NATIVESCOPE_CLI_JAR} nativescope_jar nativescope ${nativescope_shipped_library}
            ${nativescope_fixture_targets}
            ${nativescope_fixture_scripts} ${CMAKE_CURRENT_SOURCE_DIR}/bundle-jar.cmake
    COMMENT "Bundling the native library and the demo debuggees into ${NATIVESCOPE_DIST_NAME}.jar"
    VERBATIM)
  add_custom_target(nativescope_dist_jar ALL DEPENDS ${NATIVESCOPE_DIST_JAR} ${nativescope_shipped_debug})
  set_property(GLOBAL PROPERTY NATIVESCOPE_SHIPPED_LIBRARY ${nativescope_shipped_library})
  set_property(GLOBAL PROPERTY NATIVESCOPE_SHIPPED_DEBUG ${nativescope_shipped_debug})
endif()

add_custom_command(
  OUTPUT ${NATIVESCOPE_SOURCES_JAR}
  COMMAND ${Java_JAR_EXECUTABLE} --create --file ${NATIVESCOPE_SOURCES_JAR}
          -C ${CMAKE_CURRENT_SOURCE_DIR}/src/main/java .
          -C ${NATIVESCOPE_JAVA_GENERATED} .
          -C ${nativescope_license_dir} META-INF/LICENSE
  DEPENDS ${NATIVESCOPE_JAVA_SOURCES} ${PROJECT_SOURCE_DIR}/LICENSE
  COMMENT "Packing ${NATIVESCOPE_DIST_NAME}-sources.jar"
  VERBATIM)

set(nativescope_javadoc_dir ${CMAKE_CURRENT_BINARY_DIR}/javadoc)
add_custom_command(
  OUTPUT ${NATIVESCOPE_JAVADOC_JAR}
  COMMAND ${CMAKE_COMMAND} -E remove_directory ${nativescope_javadoc_dir}
  COMMAND ${Java_JAVADOC_EXECUTABLE} -quiet --release 11 -encoding UTF-8 -Xdoclint:none
          -windowtitle "nativescope ${PROJECT_VERSION}" -doctitle "nativescope ${PROJECT_VERSION}"
          -d ${nativescope_javadoc_dir} ${NATIVESCOPE_JAVA_SOURCES}
  COMMAND ${Java_JAR_EXECUTABLE} --create --file ${NATIVESCOPE_JAVADOC_JAR} -C ${nativescope_javadoc_dir} .
          -C ${nativescope_license_dir} META-INF/LICENSE
  DEPENDS ${NATIVESCOPE_JAVA_SOURCES} ${PROJECT_SOURCE_DIR}/LICENSE
  COMMENT "Generating the API documentation ${NATIVESCOPE_DIST_NAME}-javadoc.jar"
  VERBATIM)
add_custom_target(nativescope_java_docs ALL DEPENDS ${NATIVESCOPE_SOURCES_JAR} ${NATIVESCOPE_JAVADOC_JAR})
if(TARGET nativescope_dist_jar)
  set_property(GLOBAL PROPERTY NATIVESCOPE_DIST_NAME ${NATIVESCOPE_DIST_NAME})
  set_property(GLOBAL PROPERTY NATIVESCOPE_DIST_JARS
               ${NATIVESCOPE_DIST_JAR} ${NATIVESCOPE_SOURCES_JAR} ${NATIVESCOPE_JAVADOC_JAR})
endif()
