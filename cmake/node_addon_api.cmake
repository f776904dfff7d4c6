# node-addon-api: the header-only C++ wrappers over Node-API that canvasport's
# test and benchmark addons are written with. The shipped module stays on plain
# Node-API (OpenHarmony's runtime provides that alone) and never uses this.
#
# scripts/ensure-deps.sh installs the pinned version from npm into
# /usr/local/lib/node-addon-api; -DNODE_ADDON_API_DIR=<folder with napi.h>
# points at another copy. Sets NODE_ADDON_API_FOUND and, when found, defines
# the interface target canvasport_node_addon_api (once per build tree).
set(NODE_ADDON_API_PINNED_VERSION 8.9.2)

if(TARGET canvasport_node_addon_api)
  set(NODE_ADDON_API_FOUND TRUE)
  return()
endif()

execute_process(COMMAND npm root -g OUTPUT_VARIABLE npm_global_root
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
find_path(NODE_ADDON_API_DIR napi.h
  HINTS /usr/local/lib/node-addon-api/node_modules/node-addon-api
        ${npm_global_root}/node-addon-api
  PATHS /usr/include/node-addon-api /usr/share/nodejs/node-addon-api
  NO_DEFAULT_PATH
  DOC "Folder holding node-addon-api's napi.h")

# A folder given by hand is taken as it is by find_path: check it too.
if(NOT NODE_ADDON_API_DIR OR NOT EXISTS ${NODE_ADDON_API_DIR}/napi.h)
  set(NODE_ADDON_API_FOUND FALSE)
  return()
endif()
set(NODE_ADDON_API_FOUND TRUE)

set(node_addon_api_version unknown)
if(EXISTS ${NODE_ADDON_API_DIR}/package.json)
  file(READ ${NODE_ADDON_API_DIR}/package.json node_addon_api_package)
  string(JSON node_addon_api_version ERROR_VARIABLE node_addon_api_json_error
         GET "${node_addon_api_package}" version)
endif()
if(NOT node_addon_api_version STREQUAL NODE_ADDON_API_PINNED_VERSION)
  message(WARNING "node-addon-api ${node_addon_api_version} in ${NODE_ADDON_API_DIR}, "
                  "the addons are tested with ${NODE_ADDON_API_PINNED_VERSION} (scripts/ensure-deps.sh)")
else()
  message(STATUS "node-addon-api ${node_addon_api_version}: ${NODE_ADDON_API_DIR}")
endif()

add_library(canvasport_node_addon_api INTERFACE)
target_include_directories(canvasport_node_addon_api INTERFACE ${NODE_ADDON_API_DIR} ${NODE_API_INCLUDE_DIR})
# Errors stay pending JS exceptions, as in plain Node-API, instead of C++
# exceptions: the addons also run inside callbacks that canvasport calls
# from its dispatcher and vsync paths, where no wrapper would catch a C++
# exception and it would unwind through the module and end the process.
# A throw that cannot happen because the environment is going away (a worker
# being terminated) is dropped instead of aborting.
target_compile_definitions(canvasport_node_addon_api INTERFACE
  NAPI_VERSION=8
  NODE_ADDON_API_DISABLE_CPP_EXCEPTIONS
  NODE_API_SWALLOW_UNTHROWABLE_EXCEPTIONS)
