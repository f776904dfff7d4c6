package org.qzt.kmp.tools.ohos.debugger.jni;

/**
 * Lets every debugged program go when this JVM ends in order ({@code System.exit}, the last thread ending,
 * SIGTERM, SIGINT): a shutdown hook detaches every live engine of both interfaces, taking its breakpoints
 * out first, so that the program runs on after the IDE is gone. Without it the debug server loses its
 * connection, exits, and leaves the breakpoint traps in the program's code: the program dies of SIGTRAP at
 * the next hit. The hook is installed right after the library is loaded and runs before the JVM can
 * unload it; it waits at most a few seconds. Abrupt endings (Runtime.halt, a JVM crash, SIGKILL) run no
 * hook.
 */
final class ExitDetach {
    private ExitDetach() {
    }

    static void install() {
        try {
            Runtime.getRuntime().addShutdownHook(new Thread(ExitDetach::detachAllEngines, "nativescope detach on exit"));
        } catch (IllegalStateException shuttingDown) {
            // loaded while the JVM already ends: there is nothing left to protect
        }
    }

    private static native void detachAllEngines();
}
