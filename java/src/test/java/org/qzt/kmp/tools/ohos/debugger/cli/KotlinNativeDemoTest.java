package org.qzt.kmp.tools.ohos.debugger.cli;

import static org.junit.jupiter.api.Assertions.assertAll;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.qzt.kmp.tools.ohos.debugger.testsupport.DebugFixture;

/**
 * The demo on kotlin_native, the debuggee laid out like a real Kotlin/Native binary: its frame, boxed values,
 * the values of an object's fields, and a list and a map as their contents. A class of its own, so no other
 * formatter script is loaded into this JVM's LLDB (formatters are shared by every debugger of a process).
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
                () -> assertTrue(text.matches("(?s).*variables of frame #0 \\(20 of 21\\):.*"), text),
                () -> assertTrue(text.matches("(?s).*point +com\\.example\\.Point = Point\\(x=3, y=4, label=\"origin\"\\) +\\[\\+3\\].*"), text),
                () -> assertTrue(text.matches("(?s).*boxedInt +kotlin\\.Int = 42 .*"), text),
                () -> assertTrue(text.matches("(?s).*boxedChar +kotlin\\.Char = 'K' 75 .*"), text),
                () -> assertTrue(text.matches("(?s).*children of point:\\R +x +kotlin\\.Int = 3\\R +y +kotlin\\.Int = 4\\R"
                        + " +label +kotlin\\.String = \"origin\"\\R.*"), text),
                // A list and a map as their contents, on one line and expanded.
                () -> assertTrue(text.matches("(?s).*list +kotlin\\.collections\\.ArrayList \\(size=3\\) = \\[alpha, beta, gamma\\] +\\[\\+4\\].*"), text),
                () -> assertTrue(text.matches("(?s).*map +kotlin\\.collections\\.HashMap \\(size=3\\) = \\{one=1, two=2, three=3\\} .*"), text),
                () -> assertTrue(text.matches("(?s).*children of list:\\R +\\[0\\] +kotlin\\.String = \"alpha\"\\R.*"
                        + " +\\[raw\\] +kotlin\\.collections\\.ArrayList = ArrayList\\(modCount=3, .*"), text),
                () -> assertTrue(text.matches("(?s).*children of map:\\R +\\[0\\] +kotlin\\.collections\\.Map\\.Entry = one=1 +\\[\\+2\\]\\R"
                        + " +\\[1\\] +kotlin\\.collections\\.Map\\.Entry = two=2 .*"), text));
    }
}
