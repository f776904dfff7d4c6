package org.qzt.kmp.tools.ohos.debugger.jni;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.StringWriter;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

import javax.tools.JavaCompiler;
import javax.tools.ToolProvider;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** The plug-in session the README shows compiles against this jar, so its names and signatures stay true. */
class ReadmeSessionTest {
    @TempDir
    Path work;

    private static String readmeSession() throws Exception {
        String dir = System.getProperty("nativescope.test.source.dir");
        assertNotNull(dir, "needs -Dnativescope.test.source.dir");
        String readme = Files.readString(Paths.get(dir, "README.md"), StandardCharsets.UTF_8);
        int section = readme.indexOf("\n## Use it from your plug-in\n");
        assertTrue(section >= 0, "README has no \"Use it from your plug-in\" section");
        Matcher block = Pattern.compile("```java\n(.*?)```", Pattern.DOTALL).matcher(readme);
        assertTrue(block.find(section), "the section has no ```java example");
        return block.group(1);
    }

    @Test
    void theReadmeSessionCompilesAgainstTheJar() throws Exception {
        String session = readmeSession();
        assertTrue(session.lines().count() <= 12, "a short session, not a program:\n" + session);
        // The snippet's free names: the process id and what the plug-in does on failure.
        String source = "import java.util.Map;\n"
                + "import org.qzt.kmp.tools.ohos.debugger.jni.*;\n"
                + "class ReadmeSession {\n"
                + "    static void fail(String message) { throw new IllegalStateException(message); }\n"
                + "    static void run(int pid) {\n" + session + "    }\n"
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
    }
}
