package org.qzt.kmp.tools.ohos.debugger.soak;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.List;
import java.util.Random;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;

import lldb.debug.LldbDebugEngine;
import org.qzt.kmp.tools.ohos.debugger.cli.Debuggee;
import org.qzt.kmp.tools.ohos.debugger.jni.LLDBNativeWrapper;
import org.qzt.kmp.tools.ohos.debugger.testsupport.DebugFixture;
import org.qzt.kmp.tools.ohos.debugger.testsupport.ProcStatus;
import org.qzt.kmp.tools.ohos.debugger.testsupport.RunControlTarget;

/**
 * Long-running checks that do not belong in CI (run through tools/soak.sh):
 * <ul>
 * <li>{@code letgo N}: N sessions each of continue-then-detach and continue-then-destroy with hot
 * breakpoints, through both interfaces; every debuggee must run on untraced.</li>
 * <li>{@code cycles N}: N attach/continue/detach cycles on one debuggee, printing the host's open file
 * descriptors, threads and resident memory every 100 cycles.</li>
 * <li>{@code fuzz N SEED}: N natives of both interfaces, chosen and fed (valid, stale and hostile
 * arguments) by a random sequence from SEED, each under a watchdog. The same seed replays the same
 * sequence; every call is printed before it runs, so the last line names a call that hung or crashed.</li>
 * </ul>
 */
public final class Soak {
    private static final long WATCHDOG_SECONDS = 30;

    private Soak() {
    }

    public static void main(String[] args) throws Exception {
        DebugFixture fixture = new DebugFixture();
        fixture.beforeEach(null);
        try {
            switch (args[0]) {
                case "letgo":
                    letGo(fixture, Integer.parseInt(args[1]));
                    break;
                case "cycles":
                    cycles(fixture, Integer.parseInt(args[1]));
                    break;
                case "fuzz":
                    fuzz(fixture, Integer.parseInt(args[1]), Long.parseLong(args[2]));
                    break;
                default:
                    throw new IllegalArgumentException("letgo N | cycles N | fuzz N SEED");
            }
        } finally {
            fixture.afterEach(null);
        }
        System.exit(0);
    }

    private static String resources() throws IOException {
        long fds;
        try (var list = Files.list(Paths.get("/proc/self/fd"))) {
            fds = list.count();
        }
        String threads = "?";
        String rss = "?";
        for (String line : Files.readAllLines(Paths.get("/proc/self/status"))) {
            if (line.startsWith("Threads:")) {
                threads = line.substring(8).trim();
            } else if (line.startsWith("VmRSS:")) {
                rss = line.substring(6).trim();
            }
        }
        return "fds=" + fds + " threads=" + threads + " rss=" + rss;
    }

    private static long hotSession(DebugFixture fixture, Debuggee debuggee, boolean legacy) throws IOException {
        long engine = legacy ? LldbDebugEngine.nCreate() : fixture.engine();
        fixture.connect(engine);
        if (legacy) {
            LldbDebugEngine.nCreateTarget(engine);
            check(LldbDebugEngine.nAttach(engine, debuggee.pid()), "nAttach");
        } else {
            check(LLDBNativeWrapper.attachToProcess(engine, (int) debuggee.pid()) == engine, "attachToProcess");
        }
        LLDBNativeWrapper.setBreakpoint(engine, 0, RunControlTarget.SOURCE, RunControlTarget.HOT_LOOP);
        LLDBNativeWrapper.setBreakpoint(engine, 0, RunControlTarget.SOURCE, RunControlTarget.LEAF_BODY);
        return engine;
    }

    private static void check(boolean ok, String what) {
        if (!ok) {
            throw new IllegalStateException(what + " failed");
        }
    }

    private static void letGo(DebugFixture fixture, int sessions) throws Exception {
        int failures = 0;
        long start = System.nanoTime();
        for (String how : List.of("wrapper-detach", "wrapper-destroy", "legacy-detach", "legacy-destroy")) {
            for (int i = 0; i < sessions; i++) {
                try (Debuggee debuggee = fixture.debuggee(RunControlTarget.NAME, RunControlTarget.HOT)) {
                    boolean legacy = how.startsWith("legacy");
                    long engine = hotSession(fixture, debuggee, legacy);
                    LLDBNativeWrapper.continueExecution(engine);
                    if (how.endsWith("detach")) {
                        LLDBNativeWrapper.detachProcess(engine);
                    }
                    if (legacy) {
                        LldbDebugEngine.nDestroy(engine);
                    } else {
                        fixture.destroy(engine);
                    }
                    ProcStatus status = ProcStatus.await(debuggee.pid(), ProcStatus::runsFreely,
                            java.time.Duration.ofSeconds(3));
                    if (!status.runsFreely()) {
                        failures++;
                        System.out.println("[letgo] " + how + " session " + i + ": " + status);
                    }
                }
            }
            System.out.println("[letgo] " + how + " x" + sessions + " done; failures so far " + failures + "; "
                    + resources());
        }
        System.out.printf("[letgo] %d sessions, %d not running freely afterwards, %.1f s%n", 4 * sessions,
                failures, (System.nanoTime() - start) / 1e9);
    }

    private static void cycles(DebugFixture fixture, int count) throws Exception {
        Debuggee debuggee = fixture.debuggee(RunControlTarget.NAME, RunControlTarget.HOT);
        System.out.println("[cycles] before: " + resources());
        long start = System.nanoTime();
        for (int i = 1; i <= count; i++) {
            long engine = hotSession(fixture, debuggee, false);
            LLDBNativeWrapper.continueExecution(engine);
            LLDBNativeWrapper.detachProcess(engine);
            fixture.destroy(engine);
            if (i % 100 == 0) {
                System.out.printf("[cycles] %d: %s (%.1f s)%n", i, resources(), (System.nanoTime() - start) / 1e9);
            }
        }
        System.out.println("[cycles] debuggee afterwards: " + ProcStatus.of(debuggee.pid()));
    }

    /** Text that is valid, empty, long, or holds surrogates (paired, unpaired) and U+0000. */
    private static String text(Random random) {
        switch (random.nextInt(7)) {
            case 0:
                return null;
            case 1:
                return "";
            case 2:
                return "x\uD83D\uDE00\u0000\uDE00y\uD83D";
            case 3:
                return "1+".repeat(random.nextInt(40000)) + "1";
            case 4:
                return "(".repeat(random.nextInt(3000));
            case 5:
                return RunControlTarget.SOURCE;
            default:
                StringBuilder b = new StringBuilder();
                for (int i = random.nextInt(64); i > 0; i--) {
                    b.append((char) random.nextInt(0x10000));
                }
                return b.toString();
        }
    }

    private static void fuzz(DebugFixture fixture, int calls, long seed) throws Exception {
        Random random = new Random(seed);
        ExecutorService caller = Executors.newSingleThreadExecutor(r -> new Thread(null, r, "fuzz", 1L << 20));
        Debuggee debuggee = fixture.debuggee(RunControlTarget.NAME, RunControlTarget.HOT);
        long live = hotSession(fixture, debuggee, false);
        long stale = fixture.engine();
        fixture.destroy(stale);
        System.out.println("[fuzz] seed=" + seed + " " + resources());
        for (int i = 0; i < calls; i++) {
            int pick = random.nextInt(4);
            long handle = pick == 0 ? live : pick == 1 ? stale : pick == 2 ? 0 : random.nextLong();
            int id = random.nextInt(7) - 3;
            long number = random.nextBoolean() ? random.nextInt(16) : random.nextLong();
            String s = text(random);
            int which = random.nextInt(22);
            String label = i + ": #" + which + " handle=" + handle + " id=" + id + " n=" + number + " text="
                    + (s == null ? "null" : s.length() + " chars");
            System.out.println("[fuzz] " + label);
            Future<?> call = caller.submit(() -> invoke(which, handle, id, number, s));
            try {
                call.get(WATCHDOG_SECONDS, TimeUnit.SECONDS);
            } catch (TimeoutException e) {
                System.out.println("[fuzz] WATCHDOG: call " + label + " still running after " + WATCHDOG_SECONDS
                        + " s; replay with seed " + seed);
                Runtime.getRuntime().halt(2);
            }
            if ((i + 1) % 200 == 0) {
                System.out.println("[fuzz] " + (i + 1) + " calls: " + resources());
            }
        }
        caller.shutdownNow();
        System.out.println("[fuzz] done: " + calls + " calls, seed " + seed + "; " + resources());
    }

    private static void invoke(int which, long handle, int id, long number, String s) {
        switch (which) {
            case 0: LLDBNativeWrapper.continueExecution(handle); break;
            case 1: LLDBNativeWrapper.pauseExecution(handle); break;
            case 2: LLDBNativeWrapper.stepOver(handle, number); break;
            case 3: LLDBNativeWrapper.stepInto(handle, number); break;
            case 4: LLDBNativeWrapper.stepOut(handle, number); break;
            case 5: LLDBNativeWrapper.stepInstructionOver(handle, number); break;
            case 6: LLDBNativeWrapper.waitForEvent(handle, 0); break;
            case 7: LLDBNativeWrapper.setBreakpoint(handle, 0, s, id + 105); break;
            case 8: LLDBNativeWrapper.deleteBreakpoint(handle, 0, id); break;
            case 9: LLDBNativeWrapper.setBreakpointCondition(handle, 0, id, s); break;
            case 10: LLDBNativeWrapper.getThreadList(handle, id); break;
            case 11: LLDBNativeWrapper.getStackTrace((int) number); break;
            case 12: LLDBNativeWrapper.evaluateExpression(number, s); break;
            case 13: LLDBNativeWrapper.getFrameVariablesPage(number, id, id * 7); break;
            case 14: LLDBNativeWrapper.getChildVariables(number); break;
            case 15: LLDBNativeWrapper.handleInterpreterCommand(handle, s == null ? null : "help " + s); break;
            case 16: LLDBNativeWrapper.getDisassemblyAroundFrame(handle, number, id, id, id); break;
            case 17: LldbDebugEngine.nEvaluate(handle, id, id, s); break;
            case 18: LldbDebugEngine.nReadMemory(handle, number, id * 4096L); break;
            case 19: LldbDebugEngine.nRemoveBreakpoint(handle, id); break;
            case 20: LldbDebugEngine.nGetVariables(handle, id, id); break;
            default: LldbDebugEngine.nStepOver(handle); break;
        }
    }
}
