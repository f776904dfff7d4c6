#!/usr/bin/env bash
# Compiles every C++ source of engine/ and jni/ (found afresh at each run, so added or moved files are
# included) for Windows x64 with the mingw-w64 cross compiler, against the LLDB headers and the JNI headers
# with our own Windows jni_md.h. Compile only: nothing is linked. Fails when any source does not compile.
#
# usage: compile-check.sh COMPILER SOURCE_ROOT LLDB_INCLUDE JNI_INCLUDE OWN_INCLUDE OBJECT_DIR [LAUNCHER]
set -uo pipefail
if [ $# -lt 6 ]; then
  echo "usage: $0 COMPILER SOURCE_ROOT LLDB_INCLUDE JNI_INCLUDE OWN_INCLUDE OBJECT_DIR [LAUNCHER]" >&2
  exit 2
fi
compiler=$1 root=$2 lldb_include=$3 jni_include=$4 own_include=$5 objects=$6 launcher=${7:-}
if ! command -v "$compiler" >/dev/null 2>&1; then
  echo "no $compiler: install the Debian package g++-mingw-w64-x86-64-posix (scripts/ensure-deps.sh does)" >&2
  exit 1
fi
# The launcher (ccache) is optional: one that is not there is dropped, not run as the compiler.
if [ -n "$launcher" ] && ! command -v "$launcher" >/dev/null 2>&1; then
  echo "launcher $launcher not found: compiling without it" >&2
  launcher=
fi
mkdir -p "$objects"
mapfile -t sources < <(cd "$root" && find engine jni -name '*.cpp' | sort)
if [ ${#sources[@]} -eq 0 ]; then
  echo "no sources found below $root/engine and $root/jni" >&2
  exit 1
fi

compile_one() {
  local source=$1 object log
  object="$objects/$(echo "$source" | tr '/' '_').obj"
  log="$object.log"
  # A C99 printf (as the Windows build links it), the Linux build's warnings, no optimisation: a compile check.
  if $launcher "$compiler" -std=c++17 -O0 -D__USE_MINGW_ANSI_STDIO=1 \
      -Wall -Wextra -Wpedantic -Wshadow -Wno-unused-parameter \
      -I"$root/engine" -I"$root/jni" -I"$lldb_include" -I"$own_include" -I"$jni_include" \
      -c "$root/$source" -o "$object" >"$log" 2>&1; then
    echo "ok      $source$(grep -c 'warning:' "$log" | sed 's/^0$//; s/^[1-9].*/ (& warnings)/')"
  else
    echo "FAILED  $source"
    sed 's/^/        /' "$log"
  fi
}
export -f compile_one
export compiler root lldb_include jni_include own_include objects launcher

report=$(printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -I{} bash -c 'compile_one "$1"' _ {})
echo "$report" | sort -k2
failed=$(echo "$report" | grep -c '^FAILED')
echo "windows x64 compile check: $(( ${#sources[@]} - failed )) of ${#sources[@]} sources compiled ($compiler)"
[ "$failed" -eq 0 ]
