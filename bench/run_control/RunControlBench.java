import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.function.LongSupplier;
import java.util.function.LongUnaryOperator;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

import org.qzt.kmp.tools.ohos.debugger.cli.Debuggee;
import org.qzt.kmp.tools.ohos.debugger.cli.LocalPlatform;
import org.qzt.kmp.tools.ohos.debugger.cli.LocalSetup;
import org.qzt.kmp.tools.ohos.debugger.jni.LLDBNativeWrapper;
import org.qzt.kmp.tools.ohos.debugger.jni.SpecDebugEvent;
import org.qzt.kmp.tools.ohos.debugger.jni.FrameVariablesPage;
import org.qzt.kmp.tools.ohos.debugger.jni.ThreadInfo;
import org.qzt.kmp.tools.ohos.debugger.jni.VariableInfo;

/**
 * Run-control benchmark through the Java natives, against the raw SB API floor measured in the same run
 * (the program named by -Dbench.floor, run as a child process before each round of the Java side). Jobs: stop latency from
 * continueExecution to the breakpoint's SpecDebugEvent, getThreadList(h, 0) of 65 threads at a fresh stop and
 * again at the same stop, getStackTrace of a 204-frame thread at a fresh stop and again at the same stop, and
 * what an IDE does at a fresh stop in C code: getStackTrace, then the first page of 50 of 1,100 locals through
 * getFrameVariablesPage (timed) at a pc stopped at before and at one never stopped at, all 1,100 locals
 * again at the same stop, and the 10,000 children of an int[10000] through getChildVariables.
 * Prints the medians, their ratios and their spread; "bulk" is the floor of reading those ints with one
 * GetData().
 */
public final class RunControlBench {
    private static final int SAMPLES = 60;
    private static final int WARMUP = 5;
    private static final Pattern FLOOR_LINE =
            Pattern.compile("floor (\\w+) median_ms=([-0-9.]+) samples=\\d+ p10=([-0-9.]+) p90=([-0-9.]+)");
    private static final Map<String, Double> TARGETS = Map.of("stop", 1.2, "threads", 1.3, "threadsAgain", 1.2,
            "stack", 1.2, "stackAgain", 1.5, "page", 1.2, "pageNew", 1.5, "locals", 1.2, "children", 0.25);
    /** What each job shows, as the rows of the table it answers. */
    private static final Map<String, String> LABELS = Map.of("stop", "continue -> stopped event",
            "threads", "65 threads x 3 frames, fresh stop", "threadsAgain", "65 threads x 3 frames, repeated",
            "stack", "204-frame stack, fresh stop", "stackAgain", "204-frame stack, repeated",
            "page", "first 50 of 1,100 C locals, cold, pc seen", "pageNew",
            "first 50 of 1,100 C locals, cold, pc new", "locals", "all 1,100 C locals, repeated",
            "children", "10,000 children of int[10000]");
    private static final int CHILD_SAMPLES = 9;

    private RunControlBench() {
    }

    /**
     * Floor and Java alternate in rounds, each round a fresh floor process and fresh Java sessions:
     * how fast the machine wakes a sleeping thread drifts during a run and moves both sides, so the
     * figure is the median of the per-round ratios.
     */
    private static final int ROUNDS = Integer.getInteger("bench.rounds", 3);

    public static void main(String[] args) throws Exception {
        Map<String, List<Double>> ratios = new HashMap<>();
        Map<String, List<Double>> javaMs = new HashMap<>();
        Map<String, List<Double>> floorMs = new HashMap<>();
        for (int round = 0; round < ROUNDS; round++) {
            Map<String, Double> floor = runFloor(System.getProperty("bench.floor"));
            Map<String, Double> java = new HashMap<>(Map.of("stop", stopLatency()));
            java.putAll(threadList());
            java.putAll(deepStack());
            java.put("page", firstPage("stop_many"));
            java.put("pageNew", firstPage("stop_many_moved"));
            java.put("locals", allLocalsAgain());
            java.put("children", allChildren());
            floorMs.computeIfAbsent("bulk", k -> new ArrayList<>()).add(floor.get("bulk"));
            for (String job : JOBS) {
                ratios.computeIfAbsent(job, k -> new ArrayList<>()).add(java.get(job) / floor.get(job));
                javaMs.computeIfAbsent(job, k -> new ArrayList<>()).add(java.get(job));
                floorMs.computeIfAbsent(job, k -> new ArrayList<>()).add(floor.get(job));
            }
        }
        boolean met = true;
        System.out.println("run-control benchmark (medians of " + ROUNDS + " alternating rounds of " + SAMPLES
                + " samples each side; ms; spread = p10..p90 of the samples of the last round, bridge / sb)");
        for (String job : JOBS) {
            double ratio = median(ratios.get(job));
            boolean ok = ratio <= TARGETS.get(job);
            met &= ok;
            System.out.printf(
                    "  %-12s %-44s bridge=%.3f sb=%.3f ratio=%.2f (rounds %s) spread %s / %s target<=%.2f %s%n", job,
                    LABELS.get(job), median(javaMs.get(job)), median(floorMs.get(job)), ratio, rounded(ratios.get(job)),
                    SPREAD.getOrDefault(job, "-"), FLOOR_SPREAD.getOrDefault(job, "-"), TARGETS.get(job),
                    ok ? "met" : "MISSED");
        }
        System.out.printf("  children via one GetData() on the raw side: floor=%.3f (java children / bulk %.1fx)%n",
                median(floorMs.get("bulk")), median(javaMs.get("children")) / median(floorMs.get("bulk")));
        System.out.println(met ? "all targets met" : "some targets missed");
    }

    private static final List<String> JOBS = List.of("stop", "threads", "threadsAgain", "stack", "stackAgain",
            "page", "pageNew", "locals", "children");
    /** p10..p90 of the bridge's samples of each job, from the latest round. */
    private static final Map<String, String> SPREAD = new HashMap<>();
    /** The same of the raw SB API's samples. */
    private static final Map<String, String> FLOOR_SPREAD = new HashMap<>();

    private static double recordSpread(String job, List<Double> samples) {
        List<Double> sorted = new ArrayList<>(samples);
        Collections.sort(sorted);
        SPREAD.put(job, String.format("%.2f..%.2f", sorted.get(sorted.size() / 10),
                sorted.get(sorted.size() * 9 / 10)));
        return sorted.get(sorted.size() / 2);
    }

    private static String rounded(List<Double> values) {
        StringBuilder text = new StringBuilder();
        for (double v : values) {
            text.append(text.length() == 0 ? "" : " ").append(String.format("%.2f", v));
        }
        return text.toString();
    }

    private static Map<String, Double> runFloor(String binary) throws IOException, InterruptedException {
        Process process = new ProcessBuilder(binary).redirectError(ProcessBuilder.Redirect.INHERIT).start();
        Map<String, Double> result = new HashMap<>();
        try (BufferedReader in = new BufferedReader(
                new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8))) {
            String line;
            while ((line = in.readLine()) != null) {
                Matcher m = FLOOR_LINE.matcher(line);
                if (m.find()) {
                    result.put(m.group(1), Double.parseDouble(m.group(2)));
                    FLOOR_SPREAD.put(m.group(1), String.format("%.2f..%.2f", Double.parseDouble(m.group(3)),
                            Double.parseDouble(m.group(4))));
                }
            }
        }
        int exit = process.waitFor();
        if (result.size() != JOBS.size() + 1 || result.values().stream().anyMatch(v -> v < 0)) {
            throw new IllegalStateException("floor program failed (exit " + exit + "): " + result);
        }
        if (exit != 0) {
            // Every figure was printed: only the floor's own teardown failed.
            System.err.println("floor program exited with " + exit + " after printing its figures");
        }
        return result;
    }

    /** One attached engine per job, torn down afterwards. */
    private interface Job {
        double run(long engine) throws Exception;
    }

    private static double withSession(Job job, String... debuggeeArgs) throws Exception {
        try (LocalPlatform platform = LocalPlatform.start();
             Debuggee debuggee = Debuggee.start("run_control_target", debuggeeArgs)) {
            long engine = LLDBNativeWrapper.initDebugger(LocalSetup.lldbEnvironment());
            try {
                LLDBNativeWrapper.selectPlatform(engine, "remote-linux");
                if (!LLDBNativeWrapper.connectPlatform(engine, platform.connectUrl())
                        || LLDBNativeWrapper.attachToProcess(engine, (int) debuggee.pid()) != engine) {
                    throw new IllegalStateException("attach failed");
                }
                return job.run(engine);
            } finally {
                LLDBNativeWrapper.destroyDebugger(engine);
            }
        }
    }

    private static SpecDebugEvent nextRest(long engine) {
        for (int i = 0; i < 100; i++) {
            SpecDebugEvent event = LLDBNativeWrapper.waitForEvent(engine, 10);
            if (event != null && event.eventType != SpecDebugEvent.RUNNING) {
                return event;
            }
        }
        throw new IllegalStateException("no stop");
    }

    private static void freshStop(long engine) {
        if (!LLDBNativeWrapper.continueExecution(engine)) {
            throw new IllegalStateException("continue failed");
        }
        for (int i = 0; i < 100; i++) {
            SpecDebugEvent event = LLDBNativeWrapper.waitForEvent(engine, 10);
            if (event != null && event.eventType == SpecDebugEvent.RUNNING) {
                break;
            }
        }
        LLDBNativeWrapper.pauseExecution(engine);
        nextRest(engine);
    }

    private static double median(List<Double> samples) {
        List<Double> sorted = new ArrayList<>(samples);
        Collections.sort(sorted);
        return sorted.get(sorted.size() / 2);
    }

    private static double measure(String job, Runnable prepare, LongSupplier timed) {
        List<Double> samples = new ArrayList<>();
        long sink = 0;
        for (int i = 0; i < WARMUP + SAMPLES; i++) {
            prepare.run();
            long start = System.nanoTime();
            sink += timed.getAsLong();
            double ms = (System.nanoTime() - start) / 1e6;
            if (i >= WARMUP) {
                samples.add(ms);
            }
        }
        System.err.println("(sink " + sink + ")");
        return recordSpread(job, samples);
    }

    private static double stopLatency() throws Exception {
        return withSession(engine -> {
            if (!LLDBNativeWrapper.setBreakpoint(engine, 0, "run_control_target.c", 105).valid) {
                throw new IllegalStateException("breakpoint");
            }
            return measure("stop", () -> { }, () -> {
                LLDBNativeWrapper.continueExecution(engine);
                SpecDebugEvent stop = nextRest(engine);
                if (stop.eventType != SpecDebugEvent.STOPPED || stop.breakpointId == 0) {
                    throw new IllegalStateException("not a breakpoint stop: " + stop);
                }
                return stop.stackFrames.length;
            });
        }, "hot");
    }

    /**
     * At each sample a fresh stop, then `read` twice: the first is the job `freshJob`, the second, at the same stop,
     * the job `againJob`.
     */
    private static Map<String, Double> freshThenAgain(long engine, String freshJob, String againJob,
            LongSupplier read) {
        List<Double> fresh = new ArrayList<>();
        List<Double> again = new ArrayList<>();
        long sink = 0;
        for (int i = 0; i < WARMUP + SAMPLES; i++) {
            freshStop(engine);
            long start = System.nanoTime();
            sink += read.getAsLong();
            long mid = System.nanoTime();
            sink += read.getAsLong();
            long end = System.nanoTime();
            if (i >= WARMUP) {
                fresh.add((mid - start) / 1e6);
                again.add((end - mid) / 1e6);
            }
        }
        System.err.println("(sink " + sink + ")");
        return Map.of(freshJob, recordSpread(freshJob, fresh), againJob, recordSpread(againJob, again));
    }

    /** getThreadList at a fresh stop ("threads"), then again at the same stop ("threadsAgain"). */
    private static Map<String, Double> threadList() throws Exception {
        Map<String, Double> result = new HashMap<>();
        withSession(engine -> {
            result.putAll(freshThenAgain(engine, "threads", "threadsAgain", () -> {
                ThreadInfo[] threads = LLDBNativeWrapper.getThreadList(engine, 0);
                if (threads.length != 65) {
                    throw new IllegalStateException("threads: " + threads.length);
                }
                return threads.length;
            }));
            return 0;
        }, "threads", "64");
        return result;
    }

    /** getStackTrace at a fresh stop ("stack"), then again at the same stop ("stackAgain"). */
    private static Map<String, Double> deepStack() throws Exception {
        Map<String, Double> result = new HashMap<>();
        withSession(engine -> {
            int deep = 0;
            for (ThreadInfo t : LLDBNativeWrapper.getThreadList(engine, 0)) {
                if (LLDBNativeWrapper.getThreadNumFrames(engine, (int) t.systemThreadId) > 150) {
                    deep = (int) t.systemThreadId;
                }
            }
            final int tid = deep;
            result.putAll(freshThenAgain(engine, "stack", "stackAgain",
                    () -> LLDBNativeWrapper.getStackTrace(tid).length));
            return 0;
        }, "stacks", "200");
        return result;
    }

    /**
     * At each sample the fixture's worker thread hits a breakpoint on `function` again (a fresh stop); like an
     * IDE, the whole stack is read first, then `prepare` gets the handle of frame 1 (the caller that holds the
     * locals) and `timed` runs on what it returns. The page cache is emptied before each sample: a step moves the
     * pc, which misses it.
     */
    private static double atFreshKotlinObjectsStops(String job, String function, int samples,
            LongUnaryOperator prepare, LongUnaryOperator timed) throws Exception {
        try (LocalPlatform platform = LocalPlatform.start(); Debuggee debuggee = Debuggee.start("kotlin_objects")) {
            long engine = LLDBNativeWrapper.initDebugger(LocalSetup.lldbEnvironment());
            try {
                LLDBNativeWrapper.selectPlatform(engine, "remote-linux");
                if (!LLDBNativeWrapper.connectPlatform(engine, platform.connectUrl())
                        || LLDBNativeWrapper.attachToProcess(engine, (int) debuggee.pid()) != engine
                        || !LLDBNativeWrapper.handleInterpreterCommand(engine, "breakpoint set -n " + function)) {
                    throw new IllegalStateException("attach failed");
                }
                List<Double> times = new ArrayList<>();
                long sink = 0;
                for (int i = 0; i < WARMUP + samples; i++) {
                    LLDBNativeWrapper.continueExecution(engine);
                    SpecDebugEvent stop = nextRest(engine);
                    if (stop.eventType != SpecDebugEvent.STOPPED) {
                        throw new IllegalStateException("not stopped: " + stop);
                    }
                    sink += LLDBNativeWrapper.getStackTrace(stop.threadId).length;
                    LLDBNativeWrapper.clearFrameVariablesPageCache(engine);
                    long frameHandle = ((long) stop.threadId << 32) | 1L;
                    long input = prepare.applyAsLong(frameHandle);
                    long start = System.nanoTime();
                    sink += timed.applyAsLong(input);
                    double ms = (System.nanoTime() - start) / 1e6;
                    LLDBNativeWrapper.releaseAllValueHandles(engine);
                    if (i >= WARMUP) {
                        times.add(ms);
                    }
                }
                System.err.println("(sink " + sink + ")");
                return recordSpread(job, times);
            } finally {
                LLDBNativeWrapper.destroyDebugger(engine);
            }
        }
    }

    /** Breaking on stop_many shows frame 1 at the same pc every time; on stop_many_moved, at a new one. */
    private static double firstPage(String function) throws Exception {
        return atFreshKotlinObjectsStops(function.equals("stop_many") ? "page" : "pageNew", function, SAMPLES,
                frame -> frame, frame -> checkedPage(frame, 50).totalFiltered);
    }

    /** Every local of the frame, read once untimed and then again at the same stop (timed). */
    private static double allLocalsAgain() throws Exception {
        return atFreshKotlinObjectsStops("locals", "stop_many", SAMPLES, frame -> {
            checkedPage(frame, Integer.MAX_VALUE);
            return frame;
        }, frame -> checkedPage(frame, Integer.MAX_VALUE).variables.length);
    }

    private static FrameVariablesPage checkedPage(long frame, int count) {
        FrameVariablesPage page = LLDBNativeWrapper.getFrameVariablesPage(frame, 0, count);
        if (page == null || page.totalFiltered < 1000 || page.variables.length != Math.min(count, page.totalFiltered)) {
            throw new IllegalStateException("unexpected page");
        }
        return page;
    }

    /** Finding the array (a page of the frame) is not timed; the expansion is. */
    private static double allChildren() throws Exception {
        return atFreshKotlinObjectsStops("children", "stop_here", CHILD_SAMPLES, frame -> {
            for (VariableInfo v : LLDBNativeWrapper.getFrameVariablesPage(frame, 0, 100).variables) {
                if (v.name.equals("big")) {
                    return v.valueHandle;
                }
            }
            throw new IllegalStateException("no array");
        }, handle -> {
            VariableInfo[] children = LLDBNativeWrapper.getChildVariables(handle);
            if (children == null || children.length != 10000) {
                throw new IllegalStateException("children: " + (children == null ? "null" : children.length));
            }
            return children.length;
        });
    }
}
