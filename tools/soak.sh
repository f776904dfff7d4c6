#!/usr/bin/env bash
# Soak of the debugger bridge, not part of CI. Runs against an existing build
# (BUILD_DIR, default ./build) under -Xcheck:jni and prints its figures:
#   tools/soak.sh letgo 100        continue-then-detach/destroy sessions, both interfaces
#   tools/soak.sh cycles 1000      attach/detach cycles with fds, threads and RSS every 100
#   tools/soak.sh fuzz 5000 42     seeded random native calls (replay with the same seed)
#   tools/soak.sh                  all three with the figures above
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
junit="${NATIVESCOPE_JUNIT_JAR:-/usr/share/java/junit-platform-console-standalone.jar}"
server="${NATIVESCOPE_LLDB_SERVER:-/usr/lib/llvm-15/bin/lldb-server}"
pythonpath="${NATIVESCOPE_LLDB_PYTHONPATH:-$(dirname "$(dirname "$(ls /usr/lib/llvm-15/lib/python3*/dist-packages/lldb/embedded_interpreter.py | head -1)")")}"
for f in "$build/libnativescope.so" "$build/java/nativescope.jar" "$build/java/nativescope-tests.jar" "$junit"; do
  [ -e "$f" ] || { echo "soak: $f is missing (build first: bash scripts/build.sh)" >&2; exit 1; }
done
run() {
  echo "== soak $*"
  # Native diagnostics go to a log, every line (each fuzz call before it runs) to
  # soak-output.log; the figures and any JNI warning stay on screen.
  java -Xcheck:jni \
    "-Dnativescope.library.path=$build/libnativescope.so" \
    "-Dnativescope.fixtures.dir=$build/tests/fixtures" \
    "-Dnativescope.lldb.server=$server" \
    "-Dnativescope.lldb.pythonpath=$pythonpath" \
    -cp "$build/java/nativescope.jar:$build/java/nativescope-tests.jar:$junit" \
    org.qzt.kmp.tools.ohos.debugger.soak.Soak "$@" 2>>"$build/soak-diagnostics.log" |
    tee -a "$build/soak-output.log" | grep -v '^\[fuzz\] [0-9]*: #' || true
  grep -h "in native method" "$build/soak-diagnostics.log" "$build/soak-output.log" && echo "soak: JNI warnings above" || true
}
: >"$build/soak-diagnostics.log"
: >"$build/soak-output.log"
if [ $# -gt 0 ]; then
  run "$@"
else
  run letgo 100
  run cycles 1000
  run fuzz 5000 "${SOAK_SEED:-42}"
fi
