#!/usr/bin/env bash
# Builds canvasport for arm64 from the project's own CMake description, taking the path an OpenHarmony
# NDK toolchain file takes (OHOS_ARCH set), with Debian's aarch64 cross compiler and a stand-in NDK
# sysroot: the NDK's header names from ndk_stub/ and libraries with the NDK's sonames. The link refuses
# undefined symbols, so every import must come from a library on the module's link line. Then reads back
# what a device loader would see: the machine, NEEDED, no run path, the OH_* and napi_* imports.
# It proves the build description, not a device binary: glibc here, musl on a device.
#
# usage: cross-build-check.sh SOURCE_ROOT WORK_DIR NODE_API_INCLUDE UV_INCLUDE
set -euo pipefail
if [ $# -lt 4 ]; then
  echo "usage: $0 SOURCE_ROOT WORK_DIR NODE_API_INCLUDE UV_INCLUDE" >&2
  exit 2
fi
root=$1 work=$2 node_include=$3 uv_include=$4
triple=aarch64-linux-gnu
for tool in gcc g++ readelf nm; do
  command -v "$triple-$tool" >/dev/null 2>&1 || {
    echo "no $triple-$tool: install the Debian package g++-aarch64-linux-gnu (scripts/ensure-deps.sh does)" >&2
    exit 1
  }
done
# ccache only speeds repeated checks up; a machine without it compiles directly.
launcher=$(command -v ccache || true)

sysroot=$work/ndk
rm -rf "$work"
mkdir -p "$sysroot/include" "$sysroot/lib"

# Headers as the NDK lays them out; N-API and libuv are declared by Node's copies.
ln -s "$root"/ohos_module/ndk_stub/include/* "$sysroot/include/"
for header in node_api.h node_api_types.h js_native_api.h js_native_api_types.h; do
  ln -s "$node_include/$header" "$sysroot/include/$header"
done
ln -s "$uv_include/uv.h" "$uv_include/uv" "$sysroot/include/"

# A stand-in library: its soname is its file name.
stand_in() {
  local soname=$1
  shift
  $launcher "$triple-g++" -shared -fPIC -O1 -isystem "$sysroot/include" -Wl,-soname,"$soname" -o "$sysroot/lib/$soname" "$@"
}
# One empty function for each name the headers declare: never called, only linked against.
declared_functions() {
  local pattern=$1
  shift
  grep -ohE "\\b${pattern}[a-z0-9_]*\\(" "$@" | tr -d '(' | sort -u | sed 's/.*/void &(void) {}/'
}
stand_in_map=$root/ohos_module/ndk_stub/stand_in.map
for pair in hilog_ndk.z:hilog hitrace_ndk.z:hitrace native_vsync:native_vsync; do
  stand_in "lib${pair%%:*}.so" -pthread -Wl,--version-script="$stand_in_map" "$root/ohos_module/ndk_stub/${pair#*:}.cpp"
done
declared_functions '(napi|node_api)_' "$node_include"/js_native_api.h "$node_include"/node_api.h >"$work/napi.c"
declared_functions 'uv_' "$uv_include"/uv.h >"$work/uv.c"
stand_in libace_napi.z.so -x c "$work/napi.c"
stand_in libuv.so -x c "$work/uv.c"
echo >"$work/empty.c"
for soname in libace_ndk.z.so libEGL.so libGLESv3.so; do
  stand_in "$soname" -x c "$work/empty.c"
done

cat >"$work/ohos-stand-in.toolchain.cmake" <<TOOLCHAIN
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER $triple-gcc)
set(CMAKE_CXX_COMPILER $triple-g++)
set(OHOS_ARCH arm64-v8a)
set(CMAKE_C_FLAGS_INIT "-isystem $sysroot/include")
set(CMAKE_CXX_FLAGS_INIT "-isystem $sysroot/include")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-L$sysroot/lib -Wl,--no-undefined")
TOOLCHAIN

launcher_args=()
[ -z "$launcher" ] || launcher_args=(-DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
build() {
  cmake -S "$root" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$work/ohos-stand-in.toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_NATIVESCOPE=OFF "${launcher_args[@]}" "$@" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; exit 1; }
  cmake --build "$work/build" --target canvasport -j 2 >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
}

module=$work/build/ohos_module/libcanvasport.so
needed() { "$triple-readelf" -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
expect_needed() {
  local soname
  for soname in "$@"; do
    needed | grep -qxF "$soname" || fail "NEEDED does not name $soname"
  done
}

build -DCANVASPORT_LINK_UNUSED_NDK_LIBS=OFF
"$triple-readelf" -h "$module" | grep -q 'Machine:.*AArch64' || fail "not an AArch64 object"
expect_needed libace_napi.z.so libuv.so libhilog_ndk.z.so libhitrace_ndk.z.so libnative_vsync.so
for soname in libace_ndk.z.so libEGL.so libGLESv3.so; do
  ! needed | grep -qxF "$soname" || fail "NEEDED names $soname without CANVASPORT_LINK_UNUSED_NDK_LIBS"
done
! "$triple-readelf" -d "$module" | grep -qE '\((RPATH|RUNPATH)\)' || fail "the module carries a run path"
imports() { "$triple-nm" -D --undefined-only "$module" | awk '{print $2}' | grep -E "^$1" || true; }
oh_imports=$(imports OH_ | tr '\n' ' ')
expected_oh="OH_HiTrace_FinishAsyncTrace OH_HiTrace_FinishTrace OH_HiTrace_StartAsyncTrace OH_HiTrace_StartTrace \
OH_LOG_Print OH_NativeVSync_Create OH_NativeVSync_Destroy OH_NativeVSync_RequestFrame "
[ "$oh_imports" = "$expected_oh" ] || fail "OH_* imports are '$oh_imports', expected '$expected_oh'"
defined_oh=$("$triple-nm" --defined-only "$module" | awk '$3 ~ /^OH_/ {print $3}' | tr '\n' ' ')
[ -z "$defined_oh" ] || fail "the module defines $defined_oh"
napi_imports=$(imports napi_)
echo "$napi_imports" | grep -qx napi_module_register || fail "napi_module_register is not imported"
[ "$(imports uv_)" = uv_queue_work ] || fail "libuv imports are '$(imports uv_ | tr '\n' ' ')', expected uv_queue_work"
echo "arm64 module, NEEDED: $(needed | tr '\n' ' ')"
echo "imports: $oh_imports+ $(echo "$napi_imports" | wc -l) napi_* + uv_queue_work"

build -DCANVASPORT_LINK_UNUSED_NDK_LIBS=ON
expect_needed libace_napi.z.so libuv.so libhilog_ndk.z.so libhitrace_ndk.z.so libnative_vsync.so \
  libace_ndk.z.so libEGL.so libGLESv3.so
echo "with CANVASPORT_LINK_UNUSED_NDK_LIBS=ON, NEEDED: $(needed | tr '\n' ' ')"

[ "$failures" -eq 0 ]
