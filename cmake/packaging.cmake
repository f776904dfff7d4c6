# `cmake --install` and CPack. The installed tree (and the .tar.gz CPack makes of it):
#   bin/nativescope-cli            the command-line tool (runs the jar; `nativescope-cli demo` needs only LLDB)
#   lib/libnativescope.so          the JNI library, found by LLDB's library directory
#   java/nativescope-<v>.jar       the self-loading jar, with -sources.jar and -javadoc.jar beside it
#   canvasport/libcanvasport.so    the N-API module, with types/libcanvasport/ (index.d.ts, oh-package.json5)
#                                  and canvasport.def (Kotlin/Native cinterop)
#   include/canvasport/            its C interface (canvasport.h, touch_event.h) and canvasport.hpp
#   USAGE.md                       what a plug-in developer and an app developer do with these

set(NATIVESCOPE_INSTALL_LIBDIR lib)
set(NATIVESCOPE_INSTALL_JAVADIR java)

if(TARGET nativescope)
  get_filename_component(nativescope_lldb_libdir "${LLDB_LIBRARY}" DIRECTORY)
  set_target_properties(nativescope PROPERTIES INSTALL_RPATH "${nativescope_lldb_libdir}")
  install(TARGETS nativescope LIBRARY DESTINATION ${NATIVESCOPE_INSTALL_LIBDIR}
                              RUNTIME DESTINATION ${NATIVESCOPE_INSTALL_LIBDIR})
endif()
get_property(nativescope_dist_jars GLOBAL PROPERTY NATIVESCOPE_DIST_JARS)
get_property(NATIVESCOPE_DIST_NAME GLOBAL PROPERTY NATIVESCOPE_DIST_NAME)
if(nativescope_dist_jars)
  install(FILES ${nativescope_dist_jars} DESTINATION ${NATIVESCOPE_INSTALL_JAVADIR})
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
install(FILES ${CMAKE_BINARY_DIR}/install/USAGE.md DESTINATION .)

string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" nativescope_package_platform)
set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME nativescope)
set(CPACK_PACKAGE_VENDOR nativescope)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Debugger bridge (JNI over LLDB 15) and canvasport N-API module")
set(CPACK_PACKAGE_FILE_NAME nativescope-${PROJECT_VERSION}-${nativescope_package_platform})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES OFF)
include(CPack)

if(nativescope_dist_jars AND TARGET canvasport)
  add_test(NAME package_tarball_demo
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/tarball-demo.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
  set_tests_properties(package_tarball_demo PROPERTIES TIMEOUT 300 LABELS package)
  if(TARGET canvasport_ndk_hilog)
    set_property(TEST package_tarball_demo APPEND PROPERTY ENVIRONMENT
                 "CANVASPORT_NDK_STAND_INS=$<TARGET_FILE_DIR:canvasport_ndk_hilog>")
  endif()
endif()
