#!/usr/bin/env bash
# canvasport as an app developer receives it: installed into an empty prefix, its C header alone builds a
# client in the shape of the Kotlin/Native rendering layer (as C, and as C++ to prove the extern "C" guard),
# linked against the installed module with nothing left undefined, as the app's own library is. The .def
# names that header and that library; the installed headers declare exactly what the module exports; the
# module imports hilog, HiTrace and vsync from the NDK's sonames, defines none of them, has no run path.
#
# usage: installed-interface.sh BUILD_DIR CLIENT_SOURCE C_COMPILER CXX_COMPILER
set -euo pipefail
build=$1 client=$2 cc=$3 cxx=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" --component canvasport >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; exit 1; }
module=$prefix/canvasport/libcanvasport.so
def=$prefix/canvasport/canvasport.def
for file in "$module" "$def" "$prefix"/include/canvasport/{canvasport.h,touch_event.h,canvasport.hpp}; do
  [ -f "$file" ] || { echo "not installed: ${file#"$prefix"/}"; exit 1; }
done

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The .def: its header is installed, is the one the client includes, and its library is the module.
def_value() { sed -n "s/^$1 *= *//p" "$def"; }
header=$(def_value headers)
[ "$header" = canvasport/canvasport.h ] || fail ".def headers = '$header'"
grep -qF "#include <$header>" "$client" || fail "the client does not include <$header>"
library=$(def_value linkerOpts | sed -n 's/.*-l\([^ ]*\).*/\1/p')
[ "$prefix/canvasport/lib$library.so" = "$module" ] || fail ".def links '$library', not the installed module"

# Built against the installed header only, linked with nothing undefined.
warnings=(-Wall -Wextra -Wpedantic -Werror -fPIC -I"$prefix/include")
"$cc" -std=c11 "${warnings[@]}" -c "$client" -o "$work/client_c.o" || fail "the client does not compile as C"
"$cxx" -std=c++17 -x c++ "${warnings[@]}" -c "$client" -o "$work/client_cxx.o" ||
  fail "the client does not compile as C++"
for object in "$work"/client_c.o "$work"/client_cxx.o; do
  [ -f "$object" ] || continue
  "$cc" -shared -o "${object%.o}.so" "$object" -L"$(dirname "$module")" -l"$library" -Wl,--no-undefined ||
    fail "$(basename "$object") does not link against the installed module"
done

# The installed headers declare exactly the module's exports.
declared=$(grep -hoE '^CANVASPORT_EXPORT [^(]*\b[A-Za-z_][A-Za-z0-9_]*\(' "$prefix"/include/canvasport/* |
  grep -oE '[A-Za-z_][A-Za-z0-9_]*\($' | tr -d '(' | sort)
exported=$(nm -D --defined-only "$module" | awk '{print $3}' | sort)
[ "$declared" = "$exported" ] || fail "declared and exported differ: $(diff <(echo "$declared") <(echo "$exported") | grep '^[<>]' | tr '\n' ' ')"

# hilog, HiTrace and vsync are imports from the NDK's sonames, not a part of the module.
needed=$(readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for soname in libhilog_ndk.z.so libhitrace_ndk.z.so libnative_vsync.so; do
  grep -qxF "$soname" <<<"$needed" || fail "NEEDED does not name $soname"
done
! readelf -d "$module" | grep -qE '\((RPATH|RUNPATH)\)' || fail "the installed module carries a run path"
defined_oh=$(nm --defined-only "$module" | awk '$3 ~ /^OH_/ {print $3}' | tr '\n' ' ')
[ -z "$defined_oh" ] || fail "the installed module defines $defined_oh"
imported_oh=$(nm -D --undefined-only "$module" | awk '$2 ~ /^OH_/' | wc -l)
[ "$imported_oh" -eq 8 ] || fail "$imported_oh OH_* imports, expected 8"

[ "$failures" -eq 0 ] || exit 1
echo "installed: $(echo "$exported" | wc -l) exports declared by include/canvasport, C and C++ clients link;" \
     "NEEDED $(echo $needed)"
