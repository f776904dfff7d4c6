package org.qzt.kmp.tools.ohos.debugger.cli;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.io.InputStream;
import java.net.InetSocketAddress;
import java.net.Socket;
import java.net.SocketTimeoutException;
import java.nio.file.Path;
import java.time.Duration;
import java.util.List;
import java.util.stream.Collectors;

import org.junit.jupiter.api.Test;

/** The processes a local session starts: how they come up and that closing them leaves nothing behind. */
class LocalProcessesTest {
    private static final Duration GONE_WITHIN = Duration.ofSeconds(5);

    /** True when the peer closes the connection (end of stream or reset) within {@code limit}. */
    private static boolean peerClosesWithin(Socket socket, Duration limit) throws IOException {
        long deadline = System.nanoTime() + limit.toNanos();
        InputStream in = socket.getInputStream();
        byte[] buffer = new byte[512];
        while (System.nanoTime() < deadline) {
            socket.setSoTimeout((int) Math.max(1, (deadline - System.nanoTime()) / 1_000_000));
            try {
                if (in.read(buffer) < 0) {
                    return true;
                }
            } catch (SocketTimeoutException stillOpen) {
                return false;
            } catch (IOException reset) {
                return true;
            }
        }
        return false;
    }

    private static boolean endsWithin(ProcessHandle process, Duration limit) {
        long deadline = System.nanoTime() + limit.toNanos();
        while (process.isAlive()) {
            if (System.nanoTime() >= deadline) {
                return false;
            }
            LocalPlatform.sleep(Duration.ofMillis(10));
        }
        return true;
    }

    @Test
    void platformsListenOnTheirOwnPortsAndCloseTakesTheirConnectionsDown() throws IOException {
        LocalPlatform first = LocalPlatform.start();
        try (LocalPlatform second = LocalPlatform.start()) {
            assertNotEquals(first.port(), second.port());
            assertEquals("connect://127.0.0.1:" + second.port(), second.connectUrl());

            // The server hands each connection to a forked child; closing the platform must end that too.
            try (Socket connection = new Socket()) {
                connection.connect(new InetSocketAddress(LocalPlatform.HOST, first.port()), 5000);
                assertFalse(peerClosesWithin(connection, Duration.ofMillis(300)), "server dropped the connection");
                List<ProcessHandle> started = ProcessHandle.of(first.pid()).orElseThrow().descendants()
                        .collect(Collectors.toList());
                first.close();
                assertTrue(peerClosesWithin(connection, GONE_WITHIN), "connection outlived its platform");
                for (ProcessHandle child : started) {
                    assertTrue(endsWithin(child, GONE_WITHIN), "child " + child.pid() + " outlived its platform");
                }
            }
            try (Socket other = new Socket()) {
                other.connect(new InetSocketAddress(LocalPlatform.HOST, second.port()), 5000);
            }
        } finally {
            first.close();
        }
    }

    @Test
    void serverThatCannotListenFailsFastWithItsReason() {
        long start = System.nanoTime();
        IOException failure = assertThrows(IOException.class, () -> LocalPlatform.start(Path.of("/bin/false")));
        assertTrue(failure.getMessage().contains("exited"), failure.getMessage());
        assertTrue(Duration.ofNanos(System.nanoTime() - start).compareTo(GONE_WITHIN) < 0, "took too long");
        assertThrows(IOException.class, () -> LocalPlatform.start(Path.of("/nonexistent/lldb-server")));
    }

    @Test
    void debuggeeStartsPastItsAnnouncementAndEndsOnClose() throws IOException {
        ProcessHandle handle;
        try (Debuggee debuggee = Debuggee.start("session_target")) {
            assertTrue(debuggee.isAlive());
            assertEquals(List.of("pid=" + debuggee.pid()), debuggee.outputLines().subList(0, 1));
            handle = ProcessHandle.of(debuggee.pid()).orElseThrow();
        }
        assertTrue(endsWithin(handle, GONE_WITHIN), "debuggee outlived close()");
    }
}
