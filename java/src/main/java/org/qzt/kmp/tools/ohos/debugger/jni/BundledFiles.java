package org.qzt.kmp.tools.ohos.debugger.jni;

import java.io.IOException;
import java.io.InputStream;
import java.nio.file.AtomicMoveNotSupportedException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.util.Arrays;
import java.util.Locale;

/**
 * Files that the jar carries for one platform (the native library, the demo's debuggees) and the cache folder
 * they are extracted to: {@code <cache>/<version>/<platform>/}, where {@code <cache>} is the system property
 * {@value #CACHE_DIR_PROPERTY}, or else {@code nativescope} in the user's cache directory
 * ({@code $XDG_CACHE_HOME} or {@code ~/.cache} on Linux, {@code ~/Library/Caches} on macOS,
 * {@code %LOCALAPPDATA%} on Windows, the temporary directory when none of them is usable).
 */
public final class BundledFiles {
    public static final String CACHE_DIR_PROPERTY = "nativescope.cache.dir";

    private BundledFiles() {
    }

    /** This JVM's platform folder name, e.g. {@code linux-x86_64}. */
    public static String platform() {
        return platformId(System.getProperty("os.name", ""), System.getProperty("os.arch", ""));
    }

    /**
     * The platform folder name: {@code linux}, {@code windows} or {@code macos}, a dash, and {@code x86_64} or
     * {@code aarch64}; unknown systems and architectures keep their lower-cased name.
     */
    static String platformId(String osName, String osArch) {
        String os = osName.toLowerCase(Locale.ROOT);
        if (os.startsWith("windows")) {
            os = "windows";
        } else if (os.startsWith("mac") || os.startsWith("darwin")) {
            os = "macos";
        } else if (os.startsWith("linux")) {
            os = "linux";
        } else {
            os = os.replaceAll("[^a-z0-9]+", "");
        }
        String arch = osArch.toLowerCase(Locale.ROOT);
        switch (arch) {
            case "amd64":
            case "x86_64":
            case "x64":
                arch = "x86_64";
                break;
            case "aarch64":
            case "arm64":
                arch = "aarch64";
                break;
            default:
                arch = arch.replaceAll("[^a-z0-9_]+", "");
        }
        return os + "-" + arch;
    }

    /** The folder this version extracts its files to on this platform. */
    public static Path cacheDir() {
        return cacheRoot().resolve(BuildVersion.VERSION).resolve(platform());
    }

    private static Path cacheRoot() {
        String configured = System.getProperty(CACHE_DIR_PROPERTY);
        if (configured != null && !configured.isEmpty()) {
            return Paths.get(configured);
        }
        String os = System.getProperty("os.name", "").toLowerCase(Locale.ROOT);
        String home = System.getProperty("user.home", "");
        String xdg = System.getenv("XDG_CACHE_HOME");
        String localAppData = System.getenv("LOCALAPPDATA");
        Path base;
        if (os.startsWith("windows") && localAppData != null && !localAppData.isEmpty()) {
            base = Paths.get(localAppData);
        } else if (os.startsWith("mac") && !home.isEmpty()) {
            base = Paths.get(home, "Library", "Caches");
        } else if (xdg != null && !xdg.isEmpty()) {
            base = Paths.get(xdg);
        } else if (!home.isEmpty() && Files.isWritable(Paths.get(home))) {
            base = Paths.get(home, ".cache");
        } else {
            base = Paths.get(System.getProperty("java.io.tmpdir"));
        }
        return base.resolve(NativeLibraryLoader.LIBRARY_NAME);
    }

    /**
     * Copies the class-path resource to {@code target} unless an identical file is already there, and returns
     * the file to use; null when the jar has no such resource. The copy is written beside the target and moved
     * into place, so a concurrent process never sees a partial file. A file that differs (another build of the
     * same version) is replaced; where the system refuses that because the old file is in use (Windows), the
     * copy keeps a name of its own.
     */
    public static Path extract(String resource, Path target, boolean executable) throws IOException {
        byte[] bundled;
        try (InputStream in = BundledFiles.class.getClassLoader().getResourceAsStream(resource)) {
            if (in == null) {
                return null;
            }
            bundled = in.readAllBytes();
        }
        if (Files.isRegularFile(target) && Files.size(target) == bundled.length
                && Arrays.equals(Files.readAllBytes(target), bundled)
                && (!executable || Files.isExecutable(target))) {
            return target;
        }
        Files.createDirectories(target.getParent());
        Path partial = Files.createTempFile(target.getParent(), target.getFileName().toString(), ".part");
        try {
            Files.write(partial, bundled);
            if (executable && !partial.toFile().setExecutable(true, false)) {
                throw new IOException("cannot make " + partial + " executable");
            }
            try {
                Files.move(partial, target, StandardCopyOption.ATOMIC_MOVE, StandardCopyOption.REPLACE_EXISTING);
            } catch (AtomicMoveNotSupportedException e) {
                Files.move(partial, target, StandardCopyOption.REPLACE_EXISTING);
            } catch (IOException inUse) {
                Path own = target.resolveSibling(partial.getFileName().toString().replace(".part", "")
                        + "-" + target.getFileName());
                Files.move(partial, own, StandardCopyOption.REPLACE_EXISTING);
                return own;
            }
        } finally {
            Files.deleteIfExists(partial);
        }
        return target;
    }
}
