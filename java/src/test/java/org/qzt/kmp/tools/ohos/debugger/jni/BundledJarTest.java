package org.qzt.kmp.tools.ohos.debugger.jni;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.io.IOException;
import java.net.URISyntaxException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.attribute.FileTime;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.jar.JarFile;
import java.util.jar.Manifest;
import java.util.stream.Collectors;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.qzt.kmp.tools.ohos.debugger.testsupport.LoaderProbe;

/**
 * The self-loading jar as a plug-in developer gets it: copied alone into an empty directory and run in a fresh
 * JVM with none of this build's paths, it finds its own library (and the demo's debuggees), and the places that
 * still take precedence over the bundled copy do so.
 */
class BundledJarTest {
    private static final long TIMEOUT_SECONDS = 180;
    private static final String LIBRARY_FILE = System.mapLibraryName(NativeLibraryLoader.LIBRARY_NAME);

    @TempDir
    Path work;

    private static Path property(String name) {
        String value = System.getProperty(name);
        assertTrue(value != null && !value.isEmpty(), "needs -D" + name);
        return Paths.get(value);
    }

    private static Path buildLibrary() {
        return property(NativeLibraryLoader.LIBRARY_PATH_PROPERTY);
    }

    /** The bundled jar, copied alone into a fresh directory. */
    private Path lonelyJar() throws IOException {
        Path dir = Files.createDirectories(work.resolve("plugin"));
        return Files.copy(property("nativescope.test.jar.bundled"), dir.resolve("nativescope.jar"));
    }

    private Path cacheDir() {
        return work.resolve("cache");
    }

    private Path extractedLibrary() {
        return cacheDir().resolve(BuildVersion.VERSION).resolve(BundledFiles.platform()).resolve(LIBRARY_FILE);
    }

    private static String testClasses() {
        try {
            return Paths.get(LoaderProbe.class.getProtectionDomain().getCodeSource().getLocation().toURI()).toString();
        } catch (URISyntaxException e) {
            throw new IllegalStateException(e);
        }
    }

    private static final class Run {
        final int exit;
        final String out;
        final String err;

        Run(int exit, String out, String err) {
            this.exit = exit;
            this.out = out;
            this.err = err;
        }

        @Override
        public String toString() {
            return "exit " + exit + "\n--- stdout\n" + out + "--- stderr\n" + err;
        }
    }

    /** Runs java with {@code args} in its own empty working directory and no nativescope setting inherited. */
    private Run java(List<String> args) throws IOException, InterruptedException {
        List<String> withCache = new ArrayList<>(List.of("-D" + BundledFiles.CACHE_DIR_PROPERTY + "=" + cacheDir()));
        withCache.addAll(args);
        return javaAsIs(withCache);
    }

    /** The same without a cache folder chosen: the loader picks one from the user's folders. */
    private Run javaAsIs(List<String> args) throws IOException, InterruptedException {
        List<String> command = new ArrayList<>();
        command.add(Paths.get(System.getProperty("java.home"), "bin", "java").toString());
        command.addAll(args);
        Path cwd = Files.createTempDirectory(work, "cwd");
        Path out = work.resolve("out.txt");
        Path err = work.resolve("err.txt");
        ProcessBuilder builder = new ProcessBuilder(command).directory(cwd.toFile())
                .redirectOutput(out.toFile()).redirectError(err.toFile());
        builder.environment().keySet().removeIf(name -> name.startsWith("NATIVESCOPE_") || name.equals("LD_LIBRARY_PATH")
                || name.equals("XDG_CACHE_HOME"));
        Process process = builder.start();
        try {
            assertTrue(process.waitFor(TIMEOUT_SECONDS, TimeUnit.SECONDS), "java " + args + " did not finish");
        } finally {
            process.descendants().forEach(ProcessHandle::destroyForcibly);
            process.destroyForcibly();
        }
        return new Run(process.exitValue(), Files.readString(out, StandardCharsets.UTF_8),
                Files.readString(err, StandardCharsets.UTF_8));
    }

    private Run probe(Path jar, String... jvmOptions) throws IOException, InterruptedException {
        return java(probeArgs(jar, jvmOptions));
    }

    private static List<String> probeArgs(Path jar, String... jvmOptions) {
        List<String> args = new ArrayList<>(List.of(jvmOptions));
        args.addAll(List.of("-cp", jar + File.pathSeparator + testClasses(), LoaderProbe.class.getName()));
        return args;
    }

    /** The library the jar carries, as it ships (stripped where the build splits off its debug information). */
    private static byte[] bundledLibrary() throws IOException {
        try (JarFile jar = new JarFile(property("nativescope.test.jar.bundled").toFile())) {
            var entry = jar.getEntry(NativeLibraryLoader.resourcePath(BundledFiles.platform(), LIBRARY_FILE));
            assertTrue(entry != null, "the jar carries its library");
            return jar.getInputStream(entry).readAllBytes();
        }
    }

    /**
     * Without a usable user cache (here: a home below a plain file, no XDG_CACHE_HOME) the library goes to a
     * folder of this user's own in the temporary directory, closed to others; one that others could write, one
     * of another owner, or a link is refused with a message that names the property that avoids it.
     */
    @ParameterizedTest(name = "temporary fallback folder: {0}")
    @CsvSource({"absent", "open to others", "of another owner", "a link"})
    void withoutAUserCacheTheFallbackIsTheUsersOwnTemporaryFolder(String state) throws Exception {
        Path jar = lonelyJar();
        Path tmp = Files.createDirectories(work.resolve("tmp"));
        Path notAHome = Files.writeString(work.resolve("file"), "");
        Path fallback = tmp.resolve("nativescope-" + System.getProperty("user.name"));
        switch (state) {
            case "open to others":
                Files.createDirectory(fallback);
                Files.setPosixFilePermissions(fallback, java.nio.file.attribute.PosixFilePermissions.fromString("rwxrwxrwx"));
                break;
            case "of another owner":
                Files.createDirectory(fallback);
                Files.setOwner(fallback, fallback.getFileSystem().getUserPrincipalLookupService().lookupPrincipalByName("nobody"));
                break;
            case "a link":
                Files.createSymbolicLink(fallback, Files.createDirectories(work.resolve("elsewhere")));
                break;
            default:
                break;
        }
        Run run = javaAsIs(probeArgs(jar, "-Duser.home=" + notAHome.resolve("home"), "-Djava.io.tmpdir=" + tmp));
        if (state.equals("absent")) {
            Path library = fallback.resolve(BuildVersion.VERSION).resolve(BundledFiles.platform()).resolve(LIBRARY_FILE);
            assertEquals("loaded: " + library, run.out.strip(), run.toString());
            assertEquals("rwx------", java.nio.file.attribute.PosixFilePermissions.toString(Files.getPosixFilePermissions(fallback)));
        } else {
            assertEquals(3, run.exit, run.toString());
            assertTrue(run.out.contains("cannot use " + fallback + " as the extraction cache"), run.out);
            assertTrue(run.out.contains("set -D" + BundledFiles.CACHE_DIR_PROPERTY + " to a folder of your own"), run.out);
        }
    }

    @Test
    void extractsItsLibraryOnceIntoTheVersionCacheAndRepairsADamagedCopy() throws Exception {
        Path jar = lonelyJar();

        Run first = probe(jar);
        assertEquals(0, first.exit, first.toString());
        assertEquals("loaded: " + extractedLibrary(), first.out.strip());
        assertArrayEquals(bundledLibrary(), Files.readAllBytes(extractedLibrary()));

        FileTime old = FileTime.fromMillis(1_000_000_000_000L);
        Files.setLastModifiedTime(extractedLibrary(), old);
        Run second = probe(jar);
        assertEquals("loaded: " + extractedLibrary(), second.out.strip(), second.toString());
        assertEquals(old, Files.getLastModifiedTime(extractedLibrary()), "an identical copy is used as it is");

        Files.write(extractedLibrary(), new byte[] {0x7f, 'E', 'L', 'F', 0});
        Run third = probe(jar);
        assertEquals(0, third.exit, third.toString());
        assertArrayEquals(bundledLibrary(), Files.readAllBytes(extractedLibrary()));
        try (var entries = Files.list(extractedLibrary().getParent())) {
            assertEquals(List.of(LIBRARY_FILE), entries.map(p -> p.getFileName().toString()).collect(Collectors.toList()),
                    "no partial copies left behind");
        }
    }

    @Test
    void anExplicitPathOrTheLibraryPathWinsOverTheBundledCopy() throws Exception {
        Path jar = lonelyJar();
        Path libDir = Files.createDirectories(work.resolve("libdir"));
        Path onLibraryPath = Files.copy(buildLibrary(), libDir.resolve(LIBRARY_FILE));

        Run explicit = probe(jar, "-D" + NativeLibraryLoader.LIBRARY_PATH_PROPERTY + "=" + buildLibrary(),
                "-Djava.library.path=" + libDir);
        assertEquals("loaded: " + buildLibrary(), explicit.out.strip(), explicit.toString());

        Run libraryPath = probe(jar, "-Djava.library.path=" + work.resolve("empty") + File.pathSeparator + libDir);
        assertEquals("loaded: " + onLibraryPath, libraryPath.out.strip(), libraryPath.toString());

        assertFalse(Files.exists(cacheDir()), "nothing is extracted when the library is found elsewhere");
    }

    @Test
    void withoutALibraryAnywhereTheFailureNamesEveryPlaceTried() throws Exception {
        Path plain = Files.copy(property("nativescope.test.jar.plain"), work.resolve("plain.jar"));
        Run run = probe(plain, "-Djava.library.path=" + work.resolve("empty"));
        assertEquals(3, run.exit, run.toString());
        assertTrue(run.out.contains("java.library.path (" + work.resolve("empty") + "): no " + LIBRARY_FILE), run.out);
        assertTrue(run.out.contains("native/" + BundledFiles.platform() + "/" + LIBRARY_FILE + ": not in this jar"),
                run.out);

        Run missingFile = probe(lonelyJar(), "-D" + NativeLibraryLoader.LIBRARY_PATH_PROPERTY + "=" + work.resolve("nope.so"));
        assertEquals(3, missingFile.exit, missingFile.toString());
        assertTrue(missingFile.out.contains("names no file: " + work.resolve("nope.so")), missingFile.out);
    }

    /** The same demo as scripts/demo.sh: the Kotlin/Native debuggee with its objects. */
    @Test
    void theJarAloneRunsTheDemoFromAnyDirectory() throws Exception {
        Run demo = java(List.of("-jar", lonelyJar().toString(), "demo"));
        assertEquals(0, demo.exit, demo.toString());
        assertTrue(demo.out.contains("stopReason=\"breakpoint\""), demo.out);
        assertTrue(demo.out.contains("functionName=\"inspect_objects\""), demo.out);
        assertTrue(demo.out.matches("(?s).*point +com\\.example\\.Point = Point\\(x=3, y=4, label=\"origin\"\\).*"), demo.out);
        assertTrue(demo.out.contains("detached           true"), demo.out);
        assertTrue(Files.isExecutable(cacheDir().resolve(BuildVersion.VERSION).resolve(BundledFiles.platform())
                .resolve("fixtures").resolve("session_target")));
    }

    @Test
    void manifestAndCommandLineReportTheOneBuildVersion() throws Exception {
        Run version = java(List.of("-jar", lonelyJar().toString(), "--version"));
        assertEquals("nativescope-cli " + BuildVersion.VERSION, version.out.strip(), version.toString());
        try (JarFile jar = new JarFile(property("nativescope.test.jar.bundled").toFile())) {
            Manifest manifest = jar.getManifest();
            var main = manifest.getMainAttributes();
            assertEquals("org.qzt.kmp.tools.nativescope", main.getValue("Automatic-Module-Name"));
            assertEquals(BuildVersion.VERSION, main.getValue("Implementation-Version"));
            assertTrue(main.getValue("Main-Class").replace('/', '.').endsWith("cli.NativescopeCli"));
            assertTrue(BuildVersion.VERSION.matches("\\d+\\.\\d+\\.\\d+"), BuildVersion.VERSION);
        }
    }

    @Test
    void sourcesAndJavadocJarsBesideItCoverBothInterfaces() throws Exception {
        Path bundled = property("nativescope.test.jar.bundled");
        String base = bundled.getFileName().toString().replaceAll("\\.jar$", "");
        List<String> interfaces = List.of("org/qzt/kmp/tools/ohos/debugger/jni/LLDBNativeWrapper", "lldb/debug/LldbDebugEngine");
        try (JarFile sources = new JarFile(bundled.resolveSibling(base + "-sources.jar").toFile());
             JarFile javadoc = new JarFile(bundled.resolveSibling(base + "-javadoc.jar").toFile())) {
            for (String type : interfaces) {
                assertTrue(sources.getEntry(type + ".java") != null, type + ".java in the sources jar");
                assertTrue(javadoc.getEntry(type + ".html") != null, type + ".html in the javadoc jar");
            }
            assertTrue(sources.getEntry("org/qzt/kmp/tools/ohos/debugger/jni/BuildVersion.java") != null,
                    "the generated version class is among the sources");
            try (JarFile main = new JarFile(bundled.toFile())) {
                for (JarFile jar : List.of(main, sources, javadoc)) {
                    var license = jar.getEntry("META-INF/LICENSE");
                    assertTrue(license != null, "META-INF/LICENSE in " + jar.getName());
                    assertTrue(new String(jar.getInputStream(license).readAllBytes(), StandardCharsets.UTF_8)
                            .contains("Apache License"), jar.getName());
                }
            }
        }
    }

    @ParameterizedTest
    @CsvSource({
        "Linux, amd64, linux-x86_64",
        "Linux, aarch64, linux-aarch64",
        "Windows 11, amd64, windows-x86_64",
        "Mac OS X, x86_64, macos-x86_64",
        "Mac OS X, aarch64, macos-aarch64",
        "FreeBSD, riscv64, freebsd-riscv64",
    })
    void platformFolderNames(String osName, String osArch, String expected) {
        assertEquals(expected, BundledFiles.platformId(osName, osArch));
    }
}
