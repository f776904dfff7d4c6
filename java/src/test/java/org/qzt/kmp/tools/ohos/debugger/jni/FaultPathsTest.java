package org.qzt.kmp.tools.ohos.debugger.jni;

import static org.junit.jupiter.api.Assertions.assertAll;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.qzt.kmp.tools.ohos.debugger.testsupport.RunControlTarget.*;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicReference;
import java.util.function.Supplier;

import lldb.debug.LldbDebugEngine;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.qzt.kmp.tools.lldb.debug.EvalResult;
import org.qzt.kmp.tools.ohos.debugger.cli.Debuggee;
import org.qzt.kmp.tools.ohos.debugger.testsupport.DebugFixture;
import org.qzt.kmp.tools.ohos.debugger.testsupport.Events;
import org.qzt.kmp.tools.ohos.debugger.testsupport.ProcStatus;

/**
 * Actions that once crashed the host JVM or misled the caller, through both Java interfaces: letting go of
 * a process right after resuming it, long and deep expressions on a thread with a small stack, LLDB's own
 * breakpoint ids, awkward script paths and names, text outside the Basic Multilingual Plane, and steps
 * asked for while the process runs. A crash ends this JVM, which fails the test run.
 */
class FaultPathsTest {
    private static final int SESSIONS = 20;
    private static final long JAVA_THREAD_STACK = 1L << 20;
    private static final String EMOJI = "abc\uD83D\uDE00";
    private static final String UNPAIRED = "abc\uD83D";

    @RegisterExtension
    final DebugFixture fixture = new DebugFixture();

    @TempDir
    Path scratch;

    /** A session on the newer interface, with breakpoints that hit within microseconds of a resume. */
    private long hotWrapperSession(Debuggee debuggee) throws IOException {
        long engine = fixture.attachedEngine(debuggee);
        assertTrue(LLDBNativeWrapper.setBreakpoint(engine, 0, SOURCE, HOT_LOOP).valid);
        assertTrue(LLDBNativeWrapper.setBreakpoint(engine, 0, SOURCE, LEAF_BODY).valid);
        return engine;
    }

    /** The same on the older interface (connected through the newer one: this LLDB has no remote-ohos). */
    private long hotLegacySession(Debuggee debuggee) throws IOException {
        long engine = LldbDebugEngine.nCreate();
        assertTrue(engine != 0);
        fixture.connect(engine);
        assertTrue(LldbDebugEngine.nCreateTarget(engine));
        assertTrue(LldbDebugEngine.nAttach(engine, debuggee.pid()));
        assertTrue(LldbDebugEngine.nAddBreakpointByLocation(engine, SOURCE, HOT_LOOP) > 0);
        assertTrue(LldbDebugEngine.nAddBreakpointByLocation(engine, SOURCE, LEAF_BODY) > 0);
        return engine;
    }

    private static void assertRunsFreely(Debuggee debuggee, String what) throws Exception {
        ProcStatus status = ProcStatus.await(debuggee.pid(), ProcStatus::runsFreely, Duration.ofSeconds(3));
        assertTrue(status.runsFreely(), what + ": " + status);
        // A breakpoint trap left behind would kill the hot loop within this moment.
        Thread.sleep(200);
        status = ProcStatus.of(debuggee.pid());
        assertTrue(status.runsFreely(), what + " a moment later: " + status);
    }

    @ParameterizedTest(name = "{0} then {1}")
    @CsvSource({"wrapper, detach", "wrapper, destroy", "legacy, detach", "legacy, destroy"})
    void lettingGoRightAfterAResumeLeavesTheDebuggeeRunning(String api, String letGo) throws Exception {
        for (int session = 0; session < SESSIONS; session++) {
            Debuggee debuggee = fixture.debuggee(NAME, HOT);
            String what = api + " " + letGo + " session " + session;
            if (api.equals("wrapper")) {
                long engine = hotWrapperSession(debuggee);
                assertTrue(LLDBNativeWrapper.continueExecution(engine), what);
                if (letGo.equals("detach")) {
                    assertTrue(LLDBNativeWrapper.detachProcess(engine), what);
                } else {
                    fixture.destroy(engine);
                }
            } else {
                long engine = hotLegacySession(debuggee);
                assertTrue(LldbDebugEngine.nContinue(engine), what);
                if (letGo.equals("detach")) {
                    assertTrue(LldbDebugEngine.nDetach(engine), what);
                }
                LldbDebugEngine.nDestroy(engine);
            }
            assertRunsFreely(debuggee, what);
            debuggee.close();
        }
    }

    /** Runs {@code call} on a thread with a 1 MiB stack, as an ordinary Java thread has. */
    private static <T> T onSmallStack(Supplier<T> call) throws InterruptedException {
        AtomicReference<T> result = new AtomicReference<>();
        Thread thread = new Thread(null, () -> result.set(call.get()), "small-stack", JAVA_THREAD_STACK);
        thread.start();
        thread.join();
        return result.get();
    }

    @Test
    void longAndDeepExpressionsOnASmallStackGiveAResultOrAnError() throws Exception {
        long engine = hotWrapperSession(fixture.debuggee(NAME, HOT));
        assertTrue(LLDBNativeWrapper.continueExecution(engine));
        SpecDebugEvent stop = Events.nextRest(engine);
        assertNotNull(stop);
        long frame = stop.stackFrames[0].frameHandle;
        String sum64k = "1+".repeat(32 * 1024) + "1";
        String parens = "(".repeat(1024) + "1" + ")".repeat(1024);
        String sum8k = "1+".repeat(4095) + "1";
        List<String[]> cases = List.of(
                new String[] {"64 KiB sum", sum64k, "expression too long"},
                new String[] {"1024-deep parentheses", parens, "nested too deeply"},
                new String[] {"8 KiB sum", sum8k, null});
        for (String[] c : cases) {
            EvaluationResult wrapper = onSmallStack(() -> LLDBNativeWrapper.evaluateExpression(frame, c[1]));
            EvalResult legacy = onSmallStack(() -> LldbDebugEngine.nEvaluate(engine, 0, 0, c[1]));
            assertNotNull(wrapper, c[0]);
            assertNotNull(legacy, c[0]);
            if (c[2] == null) {
                assertAll(c[0],
                        () -> assertTrue(wrapper.success, wrapper.errorMessage),
                        () -> assertEquals("4096", wrapper.value),
                        () -> assertTrue(legacy.success, legacy.error));
            } else {
                assertAll(c[0],
                        () -> assertFalse(wrapper.success),
                        () -> assertTrue(wrapper.errorMessage.contains(c[2]), wrapper.errorMessage),
                        () -> assertFalse(legacy.success),
                        () -> assertTrue(legacy.error.contains(c[2]), legacy.error));
            }
        }
    }

    @Test
    void breakpointIdsAtOrBelowZeroAreRefused() throws Exception {
        long engine = fixture.attachedEngine(fixture.debuggee(NAME, HOT));
        for (int id : new int[] {0, -1}) {
            assertAll("id " + id,
                    () -> assertFalse(LLDBNativeWrapper.deleteBreakpoint(engine, 0, id)),
                    () -> assertFalse(LLDBNativeWrapper.setBreakpointCondition(engine, 0, id, "1")),
                    () -> assertFalse(LldbDebugEngine.nRemoveBreakpoint(engine, id)),
                    () -> assertFalse(LldbDebugEngine.nSetBreakpointEnabled(engine, id, false)));
        }
        // LLDB's shared-library breakpoint is still there.
        assertTrue(LLDBNativeWrapper.handleInterpreterCommand(engine, "breakpoint list --internal"));
        assertTrue(LLDBNativeWrapper.getLastInterpreterCommandOutput().contains("-1:"),
                LLDBNativeWrapper::getLastInterpreterCommandOutput);
    }

    private Path script(String directory, String name) throws IOException {
        Path dir = Files.createDirectories(scratch.resolve(directory));
        return Files.writeString(dir.resolve(name + ".py"), "loaded = True\n", StandardCharsets.UTF_8);
    }

    @Test
    void scriptPathsWithSpacesAndQuotesImport() throws Exception {
        long engine = fixture.engine();
        for (String directory : new String[] {"Program Files", "a \"quoted\" dir", "back\\slash `tick`"}) {
            String path = script(directory, "formatter_" + directory.length()).toString();
            assertTrue(LLDBNativeWrapper.loadKotlinScript(engine, path),
                    () -> path + ": " + LLDBNativeWrapper.getLastInterpreterCommandOutput());
            assertTrue(LldbDebugEngine.nImportKotlinScript(engine, path), path);
        }
    }

    /** Names Python cannot import: a plain failure, never a crash. */
    @Test
    void scriptNamesOutsideTheBmpFailPlainly() throws Exception {
        long engine = fixture.engine();
        Path emoji = script("emoji", EMOJI);
        for (String path : new String[] {emoji.toString(), scratch + "/" + UNPAIRED + ".py"}) {
            LLDBNativeWrapper.loadKotlinScript(engine, path);
            LldbDebugEngine.nImportKotlinScript(engine, path);
            LLDBNativeWrapper.handleInterpreterCommand(engine, "command script import \"" + path + "\"");
        }
        assertTrue(LLDBNativeWrapper.handleInterpreterCommand(engine, "version"), "the interpreter still works");
    }

    /**
     * Text reaches LLDB as UTF-8 (its settings display shows each byte above 0x7F as a sign-extended octal
     * escape) and comes back exactly, an unpaired surrogate as U+FFFD either way.
     */
    @ParameterizedTest
    @CsvSource({"z\u00e9\u20ac\uD83D\uDE00y, z\u00e9\u20ac\uD83D\uDE00y", "z\uD83Dy, z\uFFFDy",
        "z\uDE00y, z\uFFFDy"})
    void textCrossesBothWaysExactly(String sent, String shown) throws Exception {
        long engine = fixture.attachedEngine(fixture.debuggee(NAME, HOT));
        assertTrue(LLDBNativeWrapper.handleInterpreterCommand(engine, "settings set prompt \"" + sent + "\""),
                LLDBNativeWrapper::getLastInterpreterCommandOutput);
        assertTrue(LLDBNativeWrapper.handleInterpreterCommand(engine, "settings show prompt"));
        StringBuilder escaped = new StringBuilder("\"");
        for (byte b : shown.getBytes(StandardCharsets.UTF_8)) {
            escaped.append(b >= 0 ? String.valueOf((char) b) : "\\0" + Integer.toOctalString(b));
        }
        String setting = LLDBNativeWrapper.getLastInterpreterCommandOutput();
        assertTrue(setting.contains(escaped.append('"')), () -> setting + " lacks " + escaped);

        assertTrue(LLDBNativeWrapper.handleInterpreterCommand(engine,
                "breakpoint set --file \"" + sent + ".c\" --line 1"));
        assertTrue(LLDBNativeWrapper.handleInterpreterCommand(engine, "breakpoint list"));
        String listing = LLDBNativeWrapper.getLastInterpreterCommandOutput();
        assertTrue(listing.contains("file = '" + shown + ".c'"), listing);
    }

    interface Step {
        boolean run(long engine);
    }

    @Test
    void stepsOnARunningProcessAnswerWithinTheirBound() throws Exception {
        long engine = hotWrapperSession(fixture.debuggee(NAME, HOT));
        List<Object[]> steps = new ArrayList<>();
        steps.add(new Object[] {"stepOver", (Step) e -> LLDBNativeWrapper.stepOver(e, 0)});
        steps.add(new Object[] {"stepInto", (Step) e -> LLDBNativeWrapper.stepInto(e, 0)});
        steps.add(new Object[] {"stepOut", (Step) e -> LLDBNativeWrapper.stepOut(e, 0)});
        steps.add(new Object[] {"stepInstructionInto", (Step) e -> LLDBNativeWrapper.stepInstructionInto(e, 0)});
        steps.add(new Object[] {"stepInstructionOver", (Step) e -> LLDBNativeWrapper.stepInstructionOver(e, 0)});
        steps.add(new Object[] {"nStepOver", (Step) LldbDebugEngine::nStepOver});
        steps.add(new Object[] {"nStepInto", (Step) LldbDebugEngine::nStepInto});
        steps.add(new Object[] {"nStepOut", (Step) LldbDebugEngine::nStepOut});
        for (Object[] step : steps) {
            assertTrue(LLDBNativeWrapper.continueExecution(engine), step[0] + ": continue");
            long start = System.nanoTime();
            boolean stepped = ((Step) step[1]).run(engine);
            long ms = (System.nanoTime() - start) / 1_000_000;
            assertTrue(ms < 5500, step[0] + " took " + ms + " ms");
            assertTrue(stepped, step[0] + " refused");
            SpecDebugEvent stop = Events.nextRest(engine);
            assertNotNull(stop, step[0] + ": no stop");
            assertEquals(SpecDebugEvent.STOPPED, stop.eventType, step[0] + ": " + stop);
        }
    }
}
