package org.qzt.kmp.tools.ohos.debugger.jni;

import java.io.IOException;
import java.io.InputStream;
import java.nio.file.AtomicMoveNotSupportedException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.LinkOption;
import java.nio.file.StandardCopyOption;
import java.nio.file.attribute.PosixFileAttributeView;
import java.nio.file.attribute.PosixFileAttributes;
import java.nio.file.attribute.PosixFilePermission;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.Arrays;
import java.util.EnumSet;
import java.util.Locale;

/**
 * Files that the jar carries for one platform (the native library, the demo's debuggees) and the cache folder
 * they are extracted to: {@code <cache>/<version>/<platform>/}, where {@code <cache>} is the system property
 * {@value #CACHE_DIR_PROPERTY}, or else {@code nativescope} in the user's cache directory
 * ({@code $XDG_CACHE_HOME} or {@code ~/.cache} on Linux, {@code ~/Library/Caches} on macOS,
 * {@code %LOCALAPPDATA%} on Windows). When that cannot be written, a folder of this user's own in the temporary
 * directory, {@code nativescope-<user>}, made private to the user: a folder shared by all users would let the
 * first one lock the others out, or hand them a library of the first one's choosing.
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

    /**
     * {@link #cacheDir()}, with the per-user temporary fallback made (private to this user) or checked to belong
     * to this user and no one else. The failure names {@value #CACHE_DIR_PROPERTY}, which avoids the question.
     */
    public static Path preparedCacheDir() throws IOException {
        Path root = cacheRoot();
        if (root.equals(temporaryRoot())) {
            try {
                makePrivateFolder(root);
            } catch (IOException e) {
                throw new IOException("cannot use " + root + " as the extraction cache: " + e.getMessage()
                        + " (set -D" + CACHE_DIR_PROPERTY + " to a folder of your own)", e);
            }
        }
        return cacheDir();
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
        Path base = null;
        if (os.startsWith("windows") && localAppData != null && !localAppData.isEmpty()) {
            base = Paths.get(localAppData);
        } else if (os.startsWith("mac") && !home.isEmpty()) {
            base = Paths.get(home, "Library", "Caches");
        } else if (xdg != null && !xdg.isEmpty()) {
            base = Paths.get(xdg);
        } else if (!home.isEmpty()) {
            base = Paths.get(home, ".cache");
        }
        if (base != null && writableOrCreatable(base.resolve(NativeLibraryLoader.LIBRARY_NAME))) {
            return base.resolve(NativeLibraryLoader.LIBRARY_NAME);
        }
        return temporaryRoot();
    }

    /** The fallback: {@code <temporary directory>/nativescope-<user>}. */
    static Path temporaryRoot() {
        String user = System.getProperty("user.name", "").replaceAll("[^A-Za-z0-9._-]", "_");
        return Paths.get(System.getProperty("java.io.tmpdir")).resolve(NativeLibraryLoader.LIBRARY_NAME + "-"
                + (user.isEmpty() || user.startsWith(".") ? "user" + user : user));
    }

    /** Whether {@code dir}, or the nearest folder above it that exists, can be written. */
    static boolean writableOrCreatable(Path dir) {
        for (Path p = dir.toAbsolutePath(); p != null; p = p.getParent()) {
            if (Files.exists(p)) {
                return Files.isDirectory(p) && Files.isWritable(p);
            }
        }
        return false;
    }

    /**
     * Makes {@code dir} with access for its owner only, or accepts an existing one that is a real folder (not a
     * link), owned by this user and closed to others. Where the system has no POSIX permissions (Windows), the
     * user's temporary directory is already the user's own.
     */
    static void makePrivateFolder(Path dir) throws IOException {
        PosixFileAttributeView view = Files.getFileAttributeView(dir.getParent(), PosixFileAttributeView.class);
        if (view == null) {
            Files.createDirectories(dir);
            return;
        }
        if (!Files.exists(dir, LinkOption.NOFOLLOW_LINKS)) {
            try {
                Files.createDirectory(dir, PosixFilePermissions.asFileAttribute(
                        EnumSet.of(PosixFilePermission.OWNER_READ, PosixFilePermission.OWNER_WRITE,
                                PosixFilePermission.OWNER_EXECUTE)));
            } catch (java.nio.file.FileAlreadyExistsException raced) {
                // checked below like any folder that was there before
            }
        }
        PosixFileAttributes attributes = Files.readAttributes(dir, PosixFileAttributes.class, LinkOption.NOFOLLOW_LINKS);
        if (!attributes.isDirectory()) {
            throw new IOException(dir + " is not a folder");
        }
        String me = System.getProperty("user.name", "");
        if (!attributes.owner().getName().equals(me)) {
            throw new IOException(dir + " belongs to " + attributes.owner().getName() + ", not to " + me);
        }
        EnumSet<PosixFilePermission> others = EnumSet.of(PosixFilePermission.GROUP_WRITE, PosixFilePermission.OTHERS_WRITE);
        others.retainAll(attributes.permissions());
        if (!others.isEmpty()) {
            throw new IOException(dir + " can be written by others (" + PosixFilePermissions.toString(attributes.permissions()) + ")");
        }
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
