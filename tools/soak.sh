#!/usr/bin/env bash
# Soak of the debugger bridge, not part of CI. Runs against an existing build
# (BUILD_DIR, default ./build) under -Xcheck:jni and prints its figures:
#   tools/soak.sh letgo 100        continue-then-detach/destroy sessions, both interfaces
#   tools/soak.sh cycles 1000      attach/detach cycles with fds, threads and RSS every 100
#   tools/soak.sh conditions 300   detach and destroy while three hot conditional breakpoints fire
#   tools/soak.sh endings 5        the IDE JVM ends (exit, halt, SIGKILL) with an engine attached
#   tools/soak.sh fuzz 5000 42     seeded random native calls on two engines (replay with the same seed)
#   SOAK_MINUTES=30 tools/soak.sh fuzz 2000 42
#                                  fuzz runs with seeds 42, 43, ... until the minutes are up, each in a
#                                  fresh JVM; counts the runs that ended clean, hung or crashed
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
  if [ "$1" = fuzz ] && [ -n "${SOAK_MINUTES:-}" ]; then fuzz_for "$SOAK_MINUTES" "$2" "$3"; return; fi
  # Native diagnostics go to a log, every line (each fuzz call before it runs) to
  # soak-output.log; the figures and any JNI warning stay on screen.
  java -Xcheck:jni \
    "-Dnativescope.library.path=$build/libnativescope.so" \
    "-Dnativescope.fixtures.dir=$build/tests/fixtures" \
    "-Dnativescope.lldb.server=$server" \
    "-Dnativescope.lldb.pythonpath=$pythonpath" \
    -cp "$build/java/nativescope.jar:$build/java/nativescope-tests.jar:$junit" \
    org.qzt.kmp.tools.ohos.debugger.soak.Soak "$@" 2>>"$build/soak-diagnostics.log" |
    tee -a "$build/soak-output.log" | grep -v '^\[fuzz\] engine [01] [0-9]*: ' || true
  grep -h "in native method" "$build/soak-diagnostics.log" "$build/soak-output.log" && echo "soak: JNI warnings above" || true
}
# One fuzz run in a session of its own, so that whatever it leaves behind (a debug
# server, debuggees) is ended with it, however the JVM ended. Prints the JVM's status.
fuzz_once() {
  local log="$1"; shift
  setsid java -Xcheck:jni "-XX:ErrorFile=$build/hs_err_pid%p.log" \
    "-Dnativescope.library.path=$build/libnativescope.so" \
    "-Dnativescope.fixtures.dir=$build/tests/fixtures" \
    "-Dnativescope.lldb.server=$server" \
    "-Dnativescope.lldb.pythonpath=$pythonpath" \
    -cp "$build/java/nativescope.jar:$build/java/nativescope-tests.jar:$junit" \
    org.qzt.kmp.tools.ohos.debugger.soak.Soak fuzz "$@" >"$log" 2>>"$build/soak-diagnostics.log" &
  local pid=$! status=0
  wait "$pid" || status=$?
  kill -KILL -- "-$pid" 2>/dev/null || true
  echo "$status"
}
fuzz_for() {
  local minutes="$1" calls="$2" seed="$3" end clean=0 hangs=0 crashes=0 other=0 status
  end=$(( $(date +%s) + minutes * 60 ))
  while [ "$(date +%s)" -lt "$end" ]; do
    local log="$build/soak-fuzz-$seed.log"
    status=$(fuzz_once "$log" "$calls" "$seed")
    grep -h "SLOW DESTROY\|WATCHDOG\|\] engine [01]: \|in native method" "$log" || true
    case "$status" in
      0) clean=$((clean + 1)); rm -f "$log" ;;
      2) hangs=$((hangs + 1)); echo "[fuzz] seed $seed: hang, log kept in $log" ;;
      1) other=$((other + 1)); echo "[fuzz] seed $seed: failed (exit 1), log kept in $log"; tail -3 "$log" ;;
      *) crashes=$((crashes + 1)); echo "[fuzz] seed $seed: JVM ended with status $status, log kept in $log"
         grep -h "^# Problematic frame" -A1 "$log" "$build"/hs_err_pid*.log 2>/dev/null | tail -2 || true ;;
    esac
    seed=$((seed + 1))
  done
  echo "[fuzz] $minutes min: $((clean + hangs + crashes + other)) runs of $calls calls per engine: $clean clean, $hangs hung, $crashes crashed, $other failed otherwise"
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
