package org.qzt.kmp.tools.ohos.debugger.jni;

import static org.junit.jupiter.api.Assertions.assertTrue;

import java.time.Duration;
import java.util.Map;

import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.qzt.kmp.tools.ohos.debugger.cli.Debuggee;
import org.qzt.kmp.tools.ohos.debugger.testsupport.ChildJvm;
import org.qzt.kmp.tools.ohos.debugger.testsupport.DebugFixture;
import org.qzt.kmp.tools.ohos.debugger.testsupport.IdeSession;
import org.qzt.kmp.tools.ohos.debugger.testsupport.ProcStatus;
import org.qzt.kmp.tools.ohos.debugger.testsupport.RunControlTarget;

/**
 * The IDE's JVM ends while an engine is attached and a breakpoint sits on a line the program runs 50 times a
 * second: in order (a shutdown hook detaches) or abruptly (halt, SIGKILL: the relay process lets the program
 * go). Either way the program must run on, untraced, with no trap left in its code. The session runs in a
 * child JVM; the platform and the program belong to this one, as the device's do to nobody's IDE.
 */
class JvmEndingTest {
    @RegisterExtension
    final DebugFixture fixture = new DebugFixture();

    @ParameterizedTest(name = "{0} engine, program {1}, JVM ends by {2}")
    @CsvSource({
        "wrapper, running, exit",
        "wrapper, stopped, exit",
        "legacy,  running, exit",
        "wrapper, running, halt",
        "wrapper, stopped, halt",
        "legacy,  running, halt",
        "legacy,  stopped, halt",
        "wrapper, running, kill",
        "wrapper, stopped, kill",
        "legacy,  running, kill",
        "legacy,  stopped, kill",
    })
    void theProgramRunsOnAfterTheJvmEnds(String engine, String program, String ending) throws Exception {
        Debuggee debuggee = fixture.debuggee(RunControlTarget.NAME, RunControlTarget.PACED);
        ChildJvm child = ChildJvm.run(IdeSession.class, Map.of(), fixture.platform().connectUrl(),
                Long.toString(debuggee.pid()), engine, program, ending);
        assertTrue(child.stdout.contains(IdeSession.READY), child::toString);

        ProcStatus status = ProcStatus.await(debuggee.pid(), ProcStatus::runsFreely, Duration.ofSeconds(5));
        assertTrue(status.runsFreely(), () -> status + "\n" + child);
        // Ten rounds of the paced loop: a trap left in the code would have ended the program by now.
        Thread.sleep(200);
        ProcStatus later = ProcStatus.of(debuggee.pid());
        assertTrue(later.runsFreely(), () -> later + " 200 ms later\n" + child);
    }
}
