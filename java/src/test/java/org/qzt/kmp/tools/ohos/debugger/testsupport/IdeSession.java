package org.qzt.kmp.tools.ohos.debugger.testsupport;

import java.io.IOException;

import lldb.debug.LldbDebugEngine;
import org.qzt.kmp.tools.ohos.debugger.cli.LocalSetup;
import org.qzt.kmp.tools.ohos.debugger.jni.LLDBNativeWrapper;
import org.qzt.kmp.tools.ohos.debugger.jni.SpecDebugEvent;

/**
 * An IDE session that ends without destroying its engine, run in a child JVM: it attaches to a running
 * debuggee through a platform that the parent started, sets a breakpoint on the paced loop, leaves the
 * program stopped at the attach or running through the breakpoint, prints "ready", and ends the JVM.
 *
 * <pre>IdeSession CONNECT_URL PID wrapper|legacy stopped|running exit|halt|kill</pre>
 */
public final class IdeSession {
    public static final String READY = "ready";

    private IdeSession() {
    }

    public static void main(String[] args) throws IOException, InterruptedException {
        String url = args[0];
        int pid = Integer.parseInt(args[1]);
        boolean legacy = args[2].equals("legacy");
        boolean running = args[3].equals("running");
        String ending = args[4];

        long engine = LLDBNativeWrapper.initDebugger(LocalSetup.lldbEnvironment());
        if (legacy) {
            // The first engine started LLDB with the environment it needs; the session's is an older one.
            LLDBNativeWrapper.destroyDebugger(engine);
            engine = LldbDebugEngine.nCreate();
        }
        require(LLDBNativeWrapper.selectPlatform(engine, "remote-linux")
                && LLDBNativeWrapper.connectPlatform(engine, url), "connect " + url);
        if (legacy) {
            require(LldbDebugEngine.nCreateTarget(engine) && LldbDebugEngine.nAttach(engine, pid), "nAttach");
        } else {
            require(LLDBNativeWrapper.attachToProcess(engine, pid) == engine, "attachToProcess");
        }
        require(LLDBNativeWrapper.setBreakpoint(engine, 0, RunControlTarget.SOURCE, RunControlTarget.HOT_LOOP).valid,
                "setBreakpoint");
        if (running) {
            // Through a few hits, as an IDE that shows each stop and goes on.
            require(LLDBNativeWrapper.continueExecution(engine), "continueExecution");
            int hits = 0;
            for (int i = 0; i < 50 && hits < 3; i++) {
                SpecDebugEvent event = LLDBNativeWrapper.waitForEvent(engine, 1);
                if (event != null && event.breakpointId > 0) {
                    hits++;
                    LLDBNativeWrapper.continueExecution(engine);
                }
            }
            require(hits == 3, "breakpoint hits");
        }
        System.out.println(READY);
        System.out.flush();
        switch (ending) {
            case "exit":
                System.exit(0);
                break;
            case "halt":
                Runtime.getRuntime().halt(0);
                break;
            default:
                new ProcessBuilder("kill", "-KILL", Long.toString(ProcessHandle.current().pid())).start().waitFor();
                Thread.sleep(10_000);
        }
    }

    private static void require(boolean ok, String what) {
        if (!ok) {
            System.out.println(what + " failed");
            System.exit(3);
        }
    }
}
