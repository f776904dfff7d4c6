#!/usr/bin/env bash
# The packaged tarball on its own: CPack makes it from the build, it is unpacked into an empty folder, and
# its nativescope-cli runs the demo from another folder with a bare environment (no build paths, no
# NATIVESCOPE_* settings). Checks the laid-out files (licence, Maven repository layout with its pom), that the
# library ships stripped with its debug information once, in a file of its own that the library links to, the
# version, a demo that stops and detaches, and that the packaged canvasport loads into node (with the build's
# NDK stand-ins, which the package does not carry).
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

maven=share/maven/org/qzt/kmp/tools/nativescope/$version
missing=0
for file in bin/nativescope-cli lib/libnativescope.so lib/libnativescope.so.debug USAGE.md LICENSE \
            java/nativescope-"$version".jar java/nativescope-"$version"-sources.jar \
            java/nativescope-"$version"-javadoc.jar \
            "$maven/nativescope-$version.jar" "$maven/nativescope-$version.pom" \
            "$maven/nativescope-$version-sources.jar" "$maven/nativescope-$version-javadoc.jar" \
            canvasport/libcanvasport.so canvasport/types/libcanvasport/index.d.ts \
            canvasport/types/libcanvasport/oh-package.json5 canvasport/canvasport.def \
            include/canvasport/canvasport.h include/canvasport/touch_event.h include/canvasport/canvasport.hpp; do
  [ -e "$top/$file" ] || { echo "missing in $(basename "$tarball"): $file"; missing=1; }
done
[ $missing -eq 0 ]
# The NDK stand-ins are the build's, never the package's.
stand_ins=$(cd "$top" && find . -name 'libhilog_ndk.z.so' -o -name 'libhitrace_ndk.z.so' -o -name 'libnative_vsync.so')
[ -z "$stand_ins" ] || { echo "NDK stand-ins packaged: $stand_ins"; exit 1; }
grep -q 'Apache License' "$top/LICENSE" || { echo "LICENSE is not the Apache licence"; exit 1; }
pom="$top/$maven/nativescope-$version.pom"
for element in "<groupId>org.qzt.kmp.tools</groupId>" "<artifactId>nativescope</artifactId>" \
               "<version>$version</version>"; do
  grep -qF "$element" "$pom" || { echo "the pom lacks $element"; cat "$pom"; exit 1; }
done
cmp -s "$top/java/nativescope-$version.jar" "$top/$maven/nativescope-$version.jar" \
  || { echo "the Maven layout holds another jar than java/"; exit 1; }

# Debug information: in lib/libnativescope.so.debug only, which the stripped library names in its debug link.
has_debug_info() { readelf -S --wide "$1" | grep -q ' \.debug_info '; }
(cd "$work" && "${JAR:-jar}" xf "$top/java/nativescope-$version.jar" native)
jar_library=$(ls "$work"/native/*/libnativescope.so)
for library in "$top/lib/libnativescope.so" "$jar_library"; do
  if has_debug_info "$library"; then echo "$library carries debug information"; exit 1; fi
done
cmp -s "$top/lib/libnativescope.so" "$jar_library" || { echo "lib/ and the jar ship different libraries"; exit 1; }
has_debug_info "$top/lib/libnativescope.so.debug" || { echo "libnativescope.so.debug holds no debug information"; exit 1; }
link=$(readelf --string-dump=.gnu_debuglink "$top/lib/libnativescope.so" | sed -n 's/^ *\[ *0\] *//p')
[ "$link" = "libnativescope.so.debug" ] || { echo "debug link of lib/libnativescope.so: '$link'"; exit 1; }
runpath=$(readelf -d "$top/lib/libnativescope.so" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
case ":$runpath:" in *::*) echo "run path '$runpath' has an empty entry (the working directory)"; exit 1;; esac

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

echo "$(basename "$tarball"): files laid out with LICENSE and pom, library stripped" \
     "($(stat -c %s "$top/lib/libnativescope.so") bytes, debug file $(stat -c %s "$top/lib/libnativescope.so.debug") bytes)," \
     "--version $version, demo stopped at its breakpoint and detached, canvasport loads"
