package org.qzt.kmp.tools.ohos.debugger.cli;

import static org.junit.jupiter.api.Assertions.assertAll;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.qzt.kmp.tools.ohos.debugger.testsupport.DebugFixture;

/** The demo on the Kotlin objects debuggee: Kotlin class names and values, and one object expanded. */
class KotlinDemoTest {
    @RegisterExtension
    final DebugFixture fixture = new DebugFixture();

    @Test
    void demoShowsKotlinVariablesAndExpandsAnObject() {
        DemoRun run = DemoRun.of("demo", "--fixture", "kotlin_objects");
        String text = run.out;
        assertAll(
                () -> assertEquals(NativescopeCli.EXIT_OK, run.exit, text + run.err),
                () -> assertTrue(text.matches("(?s).*variables of frame #0 \\(\\d+ of \\d+\\):.*"), text),
                () -> assertTrue(text.matches("(?s).*point +com\\.example\\.Point = Point\\(x=3, y=-4, label=\"origin\"\\) +\\[\\+3\\].*"), text),
                () -> assertTrue(text.matches("(?s).*list +kotlin\\.collections\\.ArrayList = .*"), text),
                () -> assertTrue(text.matches("(?s).*nothing +ObjHeader \\* = null\\R.*"), text),
                () -> assertTrue(text.matches("(?s).*children of point:\\R +x +kotlin\\.Int = 3\\R +y +kotlin\\.Int = -4\\R"
                        + " +label +kotlin\\.String = \"origin\"\\R.*"), text));
    }
}
