package org.qzt.kmp.tools.ohos.debugger.cli;

import static org.junit.jupiter.api.Assertions.assertAll;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.util.List;
import java.util.Map;
import java.util.stream.Collectors;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.qzt.kmp.tools.ohos.debugger.testsupport.ChildJvm;
import org.qzt.kmp.tools.ohos.debugger.testsupport.ProcStatus;

/** The command-line tool as its own process: what reaches its standard output, and what it leaves when killed. */
class CliProcessTest {
    private static final long WAIT_MILLIS = 60_000;

    @TempDir
    Path work;

    /** `nativescope-cli demo` alone is the demo of scripts/demo.sh; LLDB's own chatter stays off standard output. */
    @Test
    void plainDemoIsTheKotlinNativeDemoAndLldbsTextGoesToStandardError() throws Exception {
        ChildJvm run = ChildJvm.run(NativescopeCli.class, Map.of(), "demo");
        assertAll(
                () -> assertEquals(NativescopeCli.EXIT_OK, run.exitCode, run.toString()),
                () -> assertTrue(run.stdout.contains("functionName=\"inspect_objects\""), run.toString()),
                () -> assertTrue(run.stdout.matches("(?s).*variables of frame #0 \\(20 of 21\\):.*"), run.toString()),
                () -> assertFalse(run.stdout.contains("Stop hook"), run.stdout),
                () -> assertTrue(run.stderr.contains("Stop hook #1 added."), "the script did add its hook: " + run));
    }

    /**
     * SIGKILL runs no shutdown hook: the debuggee and the platform server (with what it forked) must still go
     * with the tool. The tool is killed while it waits at a breakpoint that has no code location.
     */
    @Test
    void aToolKilledOutrightLeavesNoProcessBehind() throws Exception {
        Path err = work.resolve("err.txt");
        Process cli = new ProcessBuilder(ChildJvm.command(NativescopeCli.class,
                "demo", "--fixture", "session_target", "--break", "nowhere.c:3"))
                .redirectOutput(work.resolve("out.txt").toFile()).redirectError(err.toFile()).start();
        List<Long> started;
        try {
            String pending = awaitLine(err, "is pending");
            assertTrue(pending.startsWith("nativescope-cli: breakpoint 1 at nowhere.c:3 is pending: no code location"
                    + " yet"), pending);
            started = cli.descendants().map(ProcessHandle::pid).collect(Collectors.toList());
            assertTrue(started.size() >= 3, "debuggee, platform server and its connection: " + started);
        } finally {
            cli.destroyForcibly();
        }
        cli.waitFor();
        long deadline = System.currentTimeMillis() + 10_000;
        List<Long> left = started;
        while (!left.isEmpty() && System.currentTimeMillis() < deadline) {
            Thread.sleep(50);
            left = left.stream().filter(CliProcessTest::running).collect(Collectors.toList());
        }
        List<Long> stillRunning = left;
        stillRunning.forEach(pid -> ProcessHandle.of(pid).ifPresent(ProcessHandle::destroyForcibly));
        assertEquals(List.of(), stillRunning, "left behind by the killed tool");
    }

    /** Alive and not a zombie (whoever adopted it may not reap it at once). */
    private static boolean running(long pid) {
        try {
            return ProcStatus.of(pid).state != 'Z';
        } catch (NoSuchFileException gone) {
            return false;
        } catch (IOException e) {
            return false;
        }
    }

    private static String awaitLine(Path file, String part) throws Exception {
        long deadline = System.currentTimeMillis() + WAIT_MILLIS;
        while (System.currentTimeMillis() < deadline) {
            for (String line : Files.readAllLines(file, StandardCharsets.UTF_8)) {
                if (line.contains(part)) {
                    return line;
                }
            }
            Thread.sleep(50);
        }
        throw new AssertionError("no line with '" + part + "' within " + WAIT_MILLIS + " ms:\n" + Files.readString(file));
    }
}
