package org.qzt.kmp.tools.ohos.debugger.soak;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.List;
import java.util.Random;
import java.util.concurrent.Callable;
import java.util.concurrent.TimeUnit;

import lldb.debug.LldbDebugEngine;
import org.qzt.kmp.tools.ohos.debugger.cli.Debuggee;
import org.qzt.kmp.tools.ohos.debugger.jni.BreakpointInfo;
import org.qzt.kmp.tools.ohos.debugger.jni.LLDBNativeWrapper;
import org.qzt.kmp.tools.ohos.debugger.testsupport.ChildJvm;
import org.qzt.kmp.tools.ohos.debugger.testsupport.DebugFixture;
import org.qzt.kmp.tools.ohos.debugger.testsupport.IdeSession;
import org.qzt.kmp.tools.ohos.debugger.testsupport.ProcStatus;
import org.qzt.kmp.tools.ohos.debugger.testsupport.RunControlTarget;

/**
 * Long-running checks that do not belong in CI (run through tools/soak.sh):
 * <ul>
 * <li>{@code letgo N}: N sessions each of continue-then-detach and continue-then-destroy with hot
 * breakpoints, through both interfaces; every debuggee must run on untraced.</li>
 * <li>{@code cycles N}: N attach/continue/detach cycles on one debuggee, printing the host's open file
 * descriptors, threads and resident memory every 100 cycles.</li>
 * <li>{@code conditions N}: N sessions each of detach and of destroy while three hot breakpoints fire,
 * with conditions that are never true and without conditions; every debuggee must run on untraced.</li>
 * <li>{@code endings N}: N times each way an IDE's JVM can end with an engine attached and a 50 Hz
 * breakpoint (System.exit, Runtime.halt, SIGKILL; program stopped at the attach or running), each in a
 * child JVM; prints how often the program was left running freely, stopped, traced or dead.</li>
 * <li>{@code fuzz N SEED}: on each of two live engines, driven by threads of their own, N natives of
 * both interfaces, chosen and fed (valid, stale and hostile arguments) by a random sequence from SEED,
 * with waits for events and engine restarts among them, each under a watchdog. The same seed replays
 * the same sequence per engine; every call is printed before it runs, so the last line of an engine
 * names a call that hung or crashed.</li>
 * </ul>
 */
public final class Soak {
    private static final long WATCHDOG_SECONDS = 30;
    private static final int CALL_KINDS = 25;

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
                case "conditions":
                    conditions(fixture, Integer.parseInt(args[1]));
                    break;
                case "endings":
                    endings(fixture, Integer.parseInt(args[1]));
                    break;
                case "fuzz":
                    fuzz(fixture, Integer.parseInt(args[1]), Long.parseLong(args[2]));
                    break;
                default:
                    throw new IllegalArgumentException("letgo N | cycles N | conditions N | endings N | fuzz N SEED");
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

    /**
     * LLDB evaluates a breakpoint condition on its private-state thread and resumes by itself when it is
     * false, so a process with hot conditional breakpoints is never quietly running: the detach or destroy
     * meets a condition being evaluated at a random point.
     */
    private static void conditions(DebugFixture fixture, int sessions) throws Exception {
        Random random = new Random(sessions);
        Debuggee debuggee = fixture.debuggee(RunControlTarget.NAME, RunControlTarget.HOT);
        int[] lines = {RunControlTarget.LEAF_BODY, RunControlTarget.HOT_LOOP, RunControlTarget.HOT_AFTER_CALL};
        int failures = 0;
        long start = System.nanoTime();
        for (String how : List.of("detach-conditions", "destroy-conditions", "detach-plain", "destroy-plain")) {
            long slowestMs = 0;
            for (int i = 0; i < sessions; i++) {
                long engine = fixture.attachedEngine(debuggee);
                for (int line : lines) {
                    BreakpointInfo bp = LLDBNativeWrapper.setBreakpoint(engine, 0, RunControlTarget.SOURCE, line);
                    check(bp != null && bp.breakpointId > 0, "setBreakpoint " + line);
                    if (how.endsWith("conditions")) {
                        check(LLDBNativeWrapper.setBreakpointCondition(engine, 0, bp.breakpointId, "hot_count < 0"),
                                "setBreakpointCondition");
                    }
                }
                check(LLDBNativeWrapper.continueExecution(engine), "continueExecution");
                Thread.sleep(random.nextInt(60));
                long ended = System.nanoTime();
                if (how.startsWith("detach")) {
                    check(LLDBNativeWrapper.detachProcess(engine), "detachProcess");
                }
                fixture.destroy(engine);
                slowestMs = Math.max(slowestMs, (System.nanoTime() - ended) / 1_000_000);
                ProcStatus status = ProcStatus.await(debuggee.pid(), ProcStatus::runsFreely,
                        java.time.Duration.ofSeconds(3));
                if (!status.runsFreely()) {
                    failures++;
                    System.out.println("[conditions] " + how + " session " + i + ": " + status);
                    // the next session starts from a running program again
                    new ProcessBuilder("kill", "-CONT", Long.toString(debuggee.pid())).start().waitFor();
                }
            }
            System.out.println("[conditions] " + how + " x" + sessions + " done, slowest ending " + slowestMs
                    + " ms; failures so far " + failures + "; " + resources());
        }
        System.out.printf("[conditions] %d sessions, %d not running freely afterwards, %.1f s%n", 4 * sessions,
                failures, (System.nanoTime() - start) / 1e9);
    }

    private static void endings(DebugFixture fixture, int rounds) throws Exception {
        for (String ending : List.of("exit", "halt", "kill")) {
            for (String program : List.of("stopped", "running")) {
                java.util.Map<String, Integer> outcomes = new java.util.TreeMap<>();
                for (int i = 0; i < rounds; i++) {
                    Debuggee debuggee = fixture.debuggee(RunControlTarget.NAME, RunControlTarget.PACED);
                    ChildJvm child = ChildJvm.run(IdeSession.class, java.util.Map.of(), fixture.platform().connectUrl(),
                            Long.toString(debuggee.pid()), "wrapper", program, ending);
                    String outcome;
                    if (!child.stdout.contains(IdeSession.READY)) {
                        outcome = "session failed";
                    } else {
                        try {
                            ProcStatus.await(debuggee.pid(), ProcStatus::runsFreely, java.time.Duration.ofSeconds(5));
                            Thread.sleep(200);  // ten rounds of the paced loop: a trap left behind fires
                            ProcStatus status = ProcStatus.of(debuggee.pid());
                            outcome = status.runsFreely() ? "runs freely" : status.toString();
                        } catch (IOException gone) {
                            outcome = "dead";
                        }
                        if (!debuggee.isAlive()) {
                            outcome = "dead";
                        }
                    }
                    outcomes.merge(outcome, 1, Integer::sum);
                    debuggee.close();
                }
                System.out.println("[endings] " + ending + ", program " + program + ": " + outcomes);
            }
        }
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

    /**
     * Two live engines, each attached to a debuggee of its own and driven by a thread of its own: the
     * second engine is created by initDebugger on the second thread. Each thread runs its own seeded
     * sequence of natives (on its engine, a stale handle, 0 or garbage), waiting for events in between,
     * and now and then restarts its engine: destroys it through either interface, in whatever state the
     * calls left it, and attaches a fresh one to the same debuggee. This thread watches both; a call still
     * running after the watchdog ends the JVM with status 2.
     */
    private static void fuzz(DebugFixture fixture, int calls, long seed) throws Exception {
        long stale = fixture.engine();
        fixture.destroy(stale);
        fixture.platform();  // started here, not raced for by the two threads
        System.out.println("[fuzz] seed=" + seed + " " + resources());
        FuzzWorker[] workers = new FuzzWorker[2];
        for (int w = 0; w < workers.length; w++) {
            workers[w] = new FuzzWorker(w, fixture, fixture.debuggee(RunControlTarget.NAME, RunControlTarget.HOT),
                    stale, calls, seed + w);
            workers[w].thread.start();
        }
        boolean running = true;
        while (running) {
            running = false;
            for (FuzzWorker worker : workers) {
                worker.thread.join(200);
                running |= worker.thread.isAlive();
                String stuck = worker.stuckCall();
                if (stuck != null) {
                    System.out.println("[fuzz] WATCHDOG: call " + stuck + " still running after " + WATCHDOG_SECONDS
                            + " s; replay with seed " + seed);
                    System.out.flush();
                    Runtime.getRuntime().halt(2);
                }
            }
        }
        for (FuzzWorker worker : workers) {
            if (worker.failure != null) {
                throw worker.failure;
            }
            System.out.println("[fuzz] " + worker.summary());
        }
        System.out.println("[fuzz] done: " + calls + " calls per engine, seed " + seed + "; " + resources());
    }

    private static final long DESTROY_BUDGET_MS = 10_000;

    /** One engine's thread in the fuzz: its calls, its waits for events and its restarts. */
    private static final class FuzzWorker {
        final Thread thread;
        volatile Exception failure;
        private final int index;
        private final DebugFixture fixture;
        private final Debuggee debuggee;
        private final long stale;
        private final int calls;
        private final Random random;
        private volatile String callLabel;
        private volatile long callStarted;
        private int restarts;
        private int events;
        private long slowestDestroyMs;

        FuzzWorker(int index, DebugFixture fixture, Debuggee debuggee, long stale, int calls, long seed) {
            this.index = index;
            this.fixture = fixture;
            this.debuggee = debuggee;
            this.stale = stale;
            this.calls = calls;
            this.random = new Random(seed);
            this.thread = new Thread(null, this::run, "fuzz-" + index, 1L << 20);
        }

        private void run() {
            try {
                long live = watched("attach", this::session);
                for (int i = 0; i < calls; i++) {
                    if (random.nextInt(60) == 0) {
                        live = restart(i, live);
                        continue;
                    }
                    if (random.nextInt(3) == 0) {
                        long engine = live;
                        if (watched(i + ": waitForEvent", () -> LLDBNativeWrapper.waitForEvent(engine, 1)) != null) {
                            events++;
                        }
                        continue;
                    }
                    int pick = random.nextInt(4);
                    long handle = pick == 0 ? live : pick == 1 ? stale : pick == 2 ? 0 : random.nextLong();
                    int id = random.nextInt(7) - 3;
                    long number = random.nextBoolean() ? random.nextInt(16) : random.nextLong();
                    String s = text(random);
                    int which = random.nextInt(CALL_KINDS);
                    String label = i + ": #" + which + " handle=" + handle + " id=" + id + " n=" + number
                            + " text=" + (s == null ? "null" : s.length() + " chars");
                    watched(label, () -> {
                        invoke(which, handle, id, number, s);
                        return null;
                    });
                    if ((i + 1) % 200 == 0) {
                        System.out.println("[fuzz] engine " + index + " " + (i + 1) + " calls: " + resources());
                    }
                }
            } catch (Exception e) {
                failure = e;
            }
        }

        /** Destroys {@code engine} through one interface or the other and attaches a fresh one. */
        private long restart(int i, long engine) throws Exception {
            boolean legacy = random.nextBoolean();
            if (random.nextBoolean()) {
                // resumed, and the stop that follows is left for nobody to take
                watched(i + ": continueExecution before restart", () -> LLDBNativeWrapper.continueExecution(engine));
            }
            String label = i + ": restart by " + (legacy ? "nDestroy" : "destroyDebugger") + " of " + engine;
            long started = System.nanoTime();
            watched(label, () -> {
                if (legacy) {
                    LldbDebugEngine.nDestroy(engine);
                }
                fixture.destroy(engine);  // after nDestroy only the value handles are left to release
                return null;
            });
            long ms = (System.nanoTime() - started) / 1_000_000;
            slowestDestroyMs = Math.max(slowestDestroyMs, ms);
            if (ms > DESTROY_BUDGET_MS) {
                System.out.println("[fuzz] SLOW DESTROY: " + label + " took " + ms + " ms");
            }
            restarts++;
            return watched(i + ": attach after restart", this::session);
        }

        /**
         * The two hot breakpoints and a third with a condition that LLDB evaluates at every hit, true at
         * every other one or never.
         */
        private long session() throws IOException {
            long engine = hotSession(fixture, debuggee, false);
            BreakpointInfo bp = LLDBNativeWrapper.setBreakpoint(engine, 0, RunControlTarget.SOURCE,
                    RunControlTarget.HOT_AFTER_CALL);
            check(bp != null && bp.valid, "setBreakpoint");
            LLDBNativeWrapper.setBreakpointCondition(engine, 0, bp.breakpointId,
                    random.nextBoolean() ? "hot_count % 2 == 0" : "hot_count < 0");
            return engine;
        }

        private <T> T watched(String label, Callable<T> call) throws Exception {
            callLabel = "engine " + index + " " + label;
            System.out.println("[fuzz] " + callLabel);
            callStarted = System.nanoTime();
            try {
                return call.call();
            } finally {
                callStarted = 0;
            }
        }

        /** The call in progress when it has been running longer than the watchdog allows, else null. */
        String stuckCall() {
            long started = callStarted;
            boolean stuck = started != 0 && System.nanoTime() - started > TimeUnit.SECONDS.toNanos(WATCHDOG_SECONDS);
            return stuck ? callLabel : null;
        }

        String summary() {
            return "engine " + index + ": " + restarts + " restarts, slowest destroy " + slowestDestroyMs + " ms, "
                    + events + " events";
        }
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
            case 21: LldbDebugEngine.nStepOver(handle); break;
            case 22: LLDBNativeWrapper.setBreakpointCondition(handle, 0, id, "hot_count % 2 == 0"); break;
            case 23: LLDBNativeWrapper.getThreadNumFrames(handle, (int) number); break;
            default: LLDBNativeWrapper.continueExecution(handle); break;
        }
    }
}
