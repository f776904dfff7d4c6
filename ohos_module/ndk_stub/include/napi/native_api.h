// Stand-in for the OpenHarmony NDK header <napi/native_api.h>: the ArkTS runtime's N-API has Node-API's
// types and functions, so Node's own declarations serve (and Node provides them when the module is
// loaded there).
#ifndef CANVASPORT_NDK_STUB_NAPI_NATIVE_API_H
#define CANVASPORT_NDK_STUB_NAPI_NATIVE_API_H

#ifndef NAPI_VERSION
#define NAPI_VERSION 8
#endif

#include <node_api.h>

#endif
