# `cmake --install` and CPack. The installed tree (and the .tar.gz CPack makes of it):
#   bin/nativescope-cli            the command-line tool (runs the jar; `nativescope-cli demo` needs only LLDB)
#   lib/libnativescope.so          the JNI library, stripped; it finds LLDB through its run path
#   lib/libnativescope.so.debug    its debug information, which debuggers find through the library's debug link
#   java/nativescope-<v>.jar       the self-loading jar, with -sources.jar and -javadoc.jar beside it
#   share/maven/org/qzt/kmp/tools/nativescope/<v>/
#                                  the same three jars and nativescope-<v>.pom: a Maven repository layout
#   canvasport/libcanvasport.so    the N-API module, with types/libcanvasport/ (index.d.ts, oh-package.json5)
#                                  and canvasport.def (Kotlin/Native cinterop)
#   include/canvasport/            its C interface (canvasport.h, touch_event.h) and canvasport.hpp
#   USAGE.md, LICENSE              what a plug-in developer and an app developer do with these; Apache-2.0

set(NATIVESCOPE_INSTALL_LIBDIR lib)
set(NATIVESCOPE_INSTALL_JAVADIR java)

set(NATIVESCOPE_MAVEN_GROUP org.qzt.kmp.tools)
set(NATIVESCOPE_MAVEN_ARTIFACT nativescope)
string(REPLACE "." "/" nativescope_maven_dir "share/maven/${NATIVESCOPE_MAVEN_GROUP}")
set(nativescope_maven_dir "${nativescope_maven_dir}/${NATIVESCOPE_MAVEN_ARTIFACT}/${PROJECT_VERSION}")

get_property(nativescope_shipped_library GLOBAL PROPERTY NATIVESCOPE_SHIPPED_LIBRARY)
get_property(nativescope_shipped_debug GLOBAL PROPERTY NATIVESCOPE_SHIPPED_DEBUG)
if(nativescope_shipped_debug)
  # Stripped at build time, with its run path already set: installed as it is, and its debug file beside it.
  install(PROGRAMS ${nativescope_shipped_library} DESTINATION ${NATIVESCOPE_INSTALL_LIBDIR})
  install(FILES ${nativescope_shipped_debug} DESTINATION ${NATIVESCOPE_INSTALL_LIBDIR})
elseif(TARGET nativescope)
  get_filename_component(nativescope_lldb_libdir "${LLDB_LIBRARY}" DIRECTORY)
  set_target_properties(nativescope PROPERTIES INSTALL_RPATH "${nativescope_lldb_libdir}")
  install(TARGETS nativescope LIBRARY DESTINATION ${NATIVESCOPE_INSTALL_LIBDIR}
                              RUNTIME DESTINATION ${NATIVESCOPE_INSTALL_LIBDIR})
endif()
get_property(nativescope_dist_jars GLOBAL PROPERTY NATIVESCOPE_DIST_JARS)
get_property(NATIVESCOPE_DIST_NAME GLOBAL PROPERTY NATIVESCOPE_DIST_NAME)
if(nativescope_dist_jars)
  install(FILES ${nativescope_dist_jars} DESTINATION ${NATIVESCOPE_INSTALL_JAVADIR})
  configure_file(tools/nativescope.pom.in ${CMAKE_BINARY_DIR}/install/${NATIVESCOPE_DIST_NAME}.pom @ONLY)
  install(FILES ${nativescope_dist_jars} ${CMAKE_BINARY_DIR}/install/${NATIVESCOPE_DIST_NAME}.pom
          DESTINATION ${nativescope_maven_dir})
  configure_file(tools/nativescope-cli.installed.in ${CMAKE_BINARY_DIR}/install/nativescope-cli @ONLY)
  install(PROGRAMS ${CMAKE_BINARY_DIR}/install/nativescope-cli DESTINATION bin)
endif()
if(TARGET canvasport)
  install(TARGETS canvasport LIBRARY DESTINATION canvasport COMPONENT canvasport)
  install(DIRECTORY ohos_module/types DESTINATION canvasport COMPONENT canvasport)
  install(FILES ohos_module/canvasport.def DESTINATION canvasport COMPONENT canvasport)
  install(DIRECTORY ohos_module/include/canvasport DESTINATION include COMPONENT canvasport)
endif()
configure_file(tools/USAGE.md.in ${CMAKE_BINARY_DIR}/install/USAGE.md @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install/USAGE.md LICENSE DESTINATION .)

string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" nativescope_package_platform)
set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME nativescope)
set(CPACK_PACKAGE_VENDOR nativescope)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Debugger bridge (JNI over LLDB 15) and canvasport N-API module")
set(CPACK_PACKAGE_FILE_NAME nativescope-${PROJECT_VERSION}-${nativescope_package_platform})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The library is stripped at build time, with its debug file kept; CPack must not strip anything again.
set(CPACK_STRIP_FILES OFF)
include(CPack)

if(nativescope_dist_jars AND TARGET canvasport)
  add_test(NAME package_tarball_demo
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/tarball-demo.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
  set_tests_properties(package_tarball_demo PROPERTIES TIMEOUT 300 LABELS package
                       ENVIRONMENT "JAR=${Java_JAR_EXECUTABLE}")
  if(TARGET canvasport_ndk_hilog)
    set_property(TEST package_tarball_demo APPEND PROPERTY ENVIRONMENT
                 "CANVASPORT_NDK_STAND_INS=$<TARGET_FILE_DIR:canvasport_ndk_hilog>")
  endif()
endif()
