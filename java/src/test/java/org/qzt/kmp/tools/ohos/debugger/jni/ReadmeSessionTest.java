package org.qzt.kmp.tools.ohos.debugger.jni;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.StringWriter;
import java.lang.reflect.InvocationTargetException;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

import javax.tools.JavaCompiler;
import javax.tools.ToolProvider;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.jupiter.api.io.TempDir;
import org.qzt.kmp.tools.ohos.debugger.cli.Debuggee;
import org.qzt.kmp.tools.ohos.debugger.testsupport.DebugFixture;

/**
 * The plug-in session the README shows, taken from README.md as it stands: it compiles against this jar, and it
 * runs against a live debuggee behind a loopback platform, with only the URL and the breakpoint location
 * replaced. So the README cannot drift from the library.
 */
class ReadmeSessionTest {
    /** The README's placeholders that a live run replaces; each must appear in the snippet exactly once. */
    private static final String README_URL = "\"connect://127.0.0.1:8080\"";
    private static final String README_LOCATION = "\"main.kt\", 42";
    /** The kotlin_native fixture's line with its objects in scope. */
    private static final String LIVE_LOCATION = "\"kn_app.c\", 44";
    /** The one line the live run adds: it hands the page the snippet read to the test. */
    private static final String PAGE_LINE = "FrameVariablesPage page = ";

    @RegisterExtension
    final DebugFixture fixture = new DebugFixture();

    @TempDir
    Path work;

    private static String readme() throws Exception {
        String dir = System.getProperty("nativescope.test.source.dir");
        assertNotNull(dir, "needs -Dnativescope.test.source.dir");
        return Files.readString(Paths.get(dir, "README.md"), StandardCharsets.UTF_8);
    }

    private static String readmeSession() throws Exception {
        String readme = readme();
        int section = readme.indexOf("\n## Use it from your plug-in\n");
        assertTrue(section >= 0, "README has no \"Use it from your plug-in\" section");
        Matcher block = Pattern.compile("```java\n(.*?)```", Pattern.DOTALL).matcher(readme);
        assertTrue(block.find(section), "the section has no ```java example");
        return block.group(1);
    }

    /** Compiles a class ReadmeSession with {@code static FrameVariablesPage run(int pid)} around {@code body}. */
    private Path compile(String body) throws Exception {
        String source = "import java.util.Map;\n"
                + "import org.qzt.kmp.tools.ohos.debugger.jni.*;\n"
                + "public class ReadmeSession {\n"
                + "    public static FrameVariablesPage run(int pid) {\n"
                + "        FrameVariablesPage[] read = new FrameVariablesPage[1];\n"
                + body
                + "        return read[0];\n"
                + "    }\n"
                + "}\n";
        Path file = work.resolve("ReadmeSession.java");
        Files.writeString(file, source);
        JavaCompiler javac = ToolProvider.getSystemJavaCompiler();
        StringWriter diagnostics = new StringWriter();
        boolean ok = javac.getTask(diagnostics, null, null,
                List.of("-classpath", System.getProperty("nativescope.test.jar.plain"), "-d", work.toString(),
                        "-Xlint:all", "-Werror"),
                null, javac.getStandardFileManager(null, null, StandardCharsets.UTF_8).getJavaFileObjects(file))
                .call();
        assertEquals("", diagnostics.toString(), source);
        assertTrue(ok, source);
        return work;
    }

    private static String replaceOnce(String text, String placeholder, String replacement) {
        int at = text.indexOf(placeholder);
        assertTrue(at >= 0 && text.indexOf(placeholder, at + 1) < 0,
                "the README session should hold " + placeholder + " once:\n" + text);
        return text.substring(0, at) + replacement + text.substring(at + placeholder.length());
    }

    /** The Gradle and Maven lines name the version this build makes. */
    @Test
    void theReadmeCoordinatesNameThisVersion() throws Exception {
        String readme = readme();
        assertTrue(readme.contains("implementation(\"org.qzt.kmp.tools:nativescope:" + BuildVersion.VERSION + "\")"),
                "Gradle line for " + BuildVersion.VERSION);
        assertTrue(readme.contains("<artifactId>nativescope</artifactId>\n<version>" + BuildVersion.VERSION + "</version>"),
                "Maven dependency for " + BuildVersion.VERSION);
    }

    @Test
    void theReadmeSessionCompilesAgainstTheJar() throws Exception {
        String session = readmeSession();
        assertTrue(session.lines().count() <= 40, "a session, not a program:\n" + session);
        compile(session);
    }

    @Test
    void theReadmeSessionRunsAsWrittenAgainstALiveDebuggee() throws Exception {
        Debuggee debuggee = fixture.debuggee("kotlin_native");
        String session = readmeSession();
        session = replaceOnce(session, README_URL, "\"" + fixture.platform().connectUrl() + "\"");
        session = replaceOnce(session, README_LOCATION, LIVE_LOCATION);
        int pageLine = session.indexOf(PAGE_LINE);
        assertTrue(pageLine >= 0, "the README session reads a variables page:\n" + session);
        int lineEnd = session.indexOf('\n', pageLine);
        session = session.substring(0, lineEnd + 1) + "read[0] = page;\n" + session.substring(lineEnd + 1);

        FrameVariablesPage page;
        try (URLClassLoader loader = new URLClassLoader(new URL[] {compile(session).toUri().toURL()},
                ReadmeSessionTest.class.getClassLoader())) {
            page = (FrameVariablesPage) loader.loadClass("ReadmeSession").getMethod("run", int.class)
                    .invoke(null, (int) debuggee.pid());
        } catch (InvocationTargetException e) {
            throw new AssertionError("the README session failed: " + e.getCause(), e.getCause());
        }

        assertNotNull(page, "the session read no page");
        List<String> names = Arrays.stream(page.variables).map(v -> v.name).collect(java.util.stream.Collectors.toList());
        assertTrue(names.contains("point"), "the variables of inspect_objects: " + names);
        assertTrue(debuggee.isAlive(), "destroyDebugger detaches, the debuggee goes on");
    }
}
