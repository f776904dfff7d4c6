#!/usr/bin/env bash
# The packaged tarball on its own: CPack makes it from the build, it is unpacked into an empty folder, and
# its nativescope-cli runs the demo from another folder with a bare environment (no build paths, no
# NATIVESCOPE_* settings). Checks the laid-out files, the version, a demo that stops and detaches, and that
# the packaged canvasport loads into node (with the build's NDK stand-ins, which the package does not carry).
#
# usage: tarball-demo.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack --config CPackConfig.cmake -B "$work/out" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log"; exit 1; }
tarball=$(ls "$work"/out/nativescope-"$version"-*.tar.gz)
mkdir "$work/unpacked" "$work/elsewhere"
tar -C "$work/unpacked" -xzf "$tarball"
top="$work/unpacked/$(basename "$tarball" .tar.gz)"

missing=0
for file in bin/nativescope-cli lib/libnativescope.so USAGE.md \
            java/nativescope-"$version".jar java/nativescope-"$version"-sources.jar \
            java/nativescope-"$version"-javadoc.jar \
            canvasport/libcanvasport.so canvasport/types/libcanvasport/index.d.ts \
            canvasport/types/libcanvasport/oh-package.json5 canvasport/canvasport.def \
            include/canvasport/canvasport.h include/canvasport/touch_event.h include/canvasport/canvasport.hpp; do
  [ -e "$top/$file" ] || { echo "missing in $(basename "$tarball"): $file"; missing=1; }
done
[ $missing -eq 0 ]
# The NDK stand-ins are the build's, never the package's.
stand_ins=$(cd "$top" && find . -name 'libhilog_ndk.z.so' -o -name 'libhitrace_ndk.z.so' -o -name 'libnative_vsync.so')
[ -z "$stand_ins" ] || { echo "NDK stand-ins packaged: $stand_ins"; exit 1; }

bare=(env -i "PATH=/usr/bin:/bin" "HOME=$work/elsewhere" "XDG_CACHE_HOME=$work/cache")
reported=$(cd "$work/elsewhere" && "${bare[@]}" "$top/bin/nativescope-cli" --version)
[ "$reported" = "nativescope-cli $version" ] || { echo "--version said: $reported"; exit 1; }

status=0
(cd "$work/elsewhere" && "${bare[@]}" "$top/bin/nativescope-cli" demo) >"$work/demo.out" 2>"$work/demo.err" || status=$?
if [ $status -ne 0 ] || ! grep -q 'stopReason="breakpoint"' "$work/demo.out" \
    || ! grep -q '^  detached  *true' "$work/demo.out"; then
  echo "demo from the tarball failed (exit $status)"; cat "$work/demo.out"; grep -v '^\[' "$work/demo.err" || true
  exit 1
fi
# The packaged module loads into a JS runtime and answers, with the build's NDK stand-ins in place of the
# device's hilog, HiTrace and vsync libraries.
node=$(command -v node) || { echo "no node on PATH"; exit 1; }
stand_in_dir=${CANVASPORT_NDK_STAND_INS:?the folder of the NDK stand-in libraries}
sum=$(cd "$work/elsewhere" && "${bare[@]}" "LD_LIBRARY_PATH=$stand_in_dir" "$node" -e '
  const m = { exports: {} };
  process.dlopen(m, process.argv[1]);
  console.log(m.exports.bridgeAdd(2, 3.5));' "$top/canvasport/libcanvasport.so" 2>/dev/null)
[ "$sum" = "5.5" ] || { echo "the packaged libcanvasport.so did not load in node (bridgeAdd gave '$sum')"; exit 1; }

echo "$(basename "$tarball"): files laid out, --version $version, demo stopped at its breakpoint and detached," \
     "canvasport loads"
