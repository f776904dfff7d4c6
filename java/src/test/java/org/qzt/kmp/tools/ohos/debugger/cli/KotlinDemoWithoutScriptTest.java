package org.qzt.kmp.tools.ohos.debugger.cli;

import static org.junit.jupiter.api.Assertions.assertAll;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.qzt.kmp.tools.ohos.debugger.testsupport.DebugFixture;

/**
 * The demo with no formatter script at all (a JVM of its own: LLDB's formatters are process-wide): a Kotlin
 * object still shows its fields on one line and expands, read from memory alone.
 */
class KotlinDemoWithoutScriptTest {
    @RegisterExtension
    final DebugFixture fixture = new DebugFixture();

    @Test
    void objectsShowTheirFieldsFromMemory() {
        DemoRun run = DemoRun.of("demo", "--fixture", "kotlin_objects", "--no-kotlin-script");
        String text = run.out;
        assertAll(
                () -> assertEquals(NativescopeCli.EXIT_OK, run.exit, text + run.err),
                () -> assertFalse(text.contains("kotlin script"), text),
                () -> assertTrue(text.matches("(?s).*point +com\\.example\\.Point = Point\\(x=3, y=-4, label=\"origin\"\\) +\\[\\+3\\].*"), text),
                () -> assertTrue(text.matches("(?s).*children of point:\\R +x +kotlin\\.Int = 3\\R +y +kotlin\\.Int = -4\\R"
                        + " +label +kotlin\\.String = \"origin\"\\R.*"), text));
    }
}
