package org.qzt.kmp.tools.ohos.debugger.cli;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.TimeUnit;

/**
 * A child process that this JVM started and must not leave behind: {@link #close()} kills it and every
 * descendant by pid, and a shutdown hook does the same if the JVM exits first. A JVM that is killed outright
 * (SIGKILL) runs no hook: for that, {@link #startChild} has the kernel kill the child when the JVM dies.
 */
public class ManagedProcess implements AutoCloseable {
    private static final Duration KILL_WAIT = Duration.ofSeconds(5);
    /** util-linux's setpriv sets the parent-death signal (prctl PR_SET_PDEATHSIG) and execs the program. */
    private static final Path SETPRIV = Paths.get("/usr/bin/setpriv");
    /**
     * The kernel sends the parent-death signal when the thread that started the child ends, not the process:
     * children are therefore started from this one thread, which lives as long as the JVM.
     */
    private static final ExecutorService STARTER = Executors.newSingleThreadExecutor(task -> {
        java.lang.Thread thread = new java.lang.Thread(task, "nativescope child starter");
        thread.setDaemon(true);
        return thread;
    });

    private final String label;
    private final Process process;
    private final java.lang.Thread shutdownHook;
    private boolean closed;

    protected ManagedProcess(String label, Process process) {
        this.label = label;
        this.process = process;
        this.shutdownHook = new java.lang.Thread(this::killTree, "kill " + label);
        Runtime.getRuntime().addShutdownHook(shutdownHook);
    }

    /**
     * Starts {@code builder}'s command so that it dies with this JVM, however the JVM ends: through setpriv
     * with SIGKILL as its parent-death signal where the system has it (Linux); elsewhere plainly, covered by
     * {@link #close()} and the shutdown hook only. The child keeps its own pid (setpriv execs it).
     */
    public static Process startChild(ProcessBuilder builder) throws IOException {
        if (Files.isExecutable(SETPRIV)) {
            List<String> command = new ArrayList<>(List.of(SETPRIV.toString(), "--pdeathsig", "KILL", "--"));
            command.addAll(builder.command());
            builder.command(command);
        }
        try {
            return STARTER.submit(builder::start).get();
        } catch (ExecutionException e) {
            Throwable cause = e.getCause();
            throw cause instanceof IOException ? (IOException) cause : new IOException("cannot start " + builder.command(), cause);
        } catch (InterruptedException e) {
            java.lang.Thread.currentThread().interrupt();
            throw new IOException("interrupted while starting " + builder.command(), e);
        }
    }

    public final long pid() {
        return process.pid();
    }

    public final boolean isAlive() {
        return process.isAlive();
    }

    public final String label() {
        return label;
    }

    protected final Process process() {
        return process;
    }

    @Override
    public synchronized void close() {
        if (closed) {
            return;
        }
        closed = true;
        try {
            Runtime.getRuntime().removeShutdownHook(shutdownHook);
        } catch (IllegalStateException shuttingDown) {
            // the hook itself is about to run or running; killing twice is harmless
        }
        killTree();
    }

    private void killTree() {
        // lldb-server forks a child per connection and a gdb server per attach: take those down as well.
        process.descendants().forEach(ProcessHandle::destroyForcibly);
        process.destroyForcibly();
        try {
            process.waitFor(KILL_WAIT.toMillis(), TimeUnit.MILLISECONDS);
        } catch (InterruptedException e) {
            java.lang.Thread.currentThread().interrupt();
        }
    }

    @Override
    public String toString() {
        return label + "(pid " + pid() + ")";
    }
}
