package org.qzt.kmp.tools.ohos.debugger.cli;

import static org.junit.jupiter.api.Assertions.assertAll;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.qzt.kmp.tools.ohos.debugger.testsupport.DebugFixture;

/**
 * The demo on kotlin_native, the debuggee laid out like a real Kotlin/Native binary: its frame, boxed values
 * and the values of an object's fields. A class of its own, so no other formatter script is loaded into this
 * JVM's LLDB (formatters are shared by every debugger of a process).
 */
class KotlinNativeDemoTest {
    @RegisterExtension
    final DebugFixture fixture = new DebugFixture();

    @Test
    void demoShowsTheKotlinNativeFrame() {
        DemoRun run = DemoRun.of("demo", "--fixture", "kotlin_native");
        String text = run.out;
        assertAll(
                () -> assertEquals(NativescopeCli.EXIT_OK, run.exit, text + run.err),
                () -> assertTrue(text.contains("functionName=\"inspect_objects\""), text),
                () -> assertTrue(text.matches("(?s).*variables of frame #0 \\(14 of 14\\):.*"), text),
                () -> assertTrue(text.matches("(?s).*point +com\\.example\\.Point = Point\\(x=3, y=4, label=\"origin\"\\) +\\[\\+3\\].*"), text),
                () -> assertTrue(text.matches("(?s).*boxedInt +kotlin\\.Int = 42 .*"), text),
                () -> assertTrue(text.matches("(?s).*boxedChar +kotlin\\.Char = 'K' 75 .*"), text),
                () -> assertTrue(text.matches("(?s).*children of point:\\R +x +kotlin\\.Int = 3\\R +y +kotlin\\.Int = 4\\R"
                        + " +label +kotlin\\.String = \"origin\"\\R.*"), text));
    }
}
