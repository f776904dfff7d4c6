package org.qzt.kmp.tools.ohos.debugger.jni;

import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;

/**
 * Loads the {@code nativescope} library once per class loader, from the first of these places that has it:
 *
 * <ol>
 * <li>the file named by the system property {@value #LIBRARY_PATH_PROPERTY} (when set, it is the only place
 *     tried);</li>
 * <li>a directory on {@code java.library.path} holding the library under its platform name
 *     ({@code libnativescope.so}, {@code libnativescope.dylib} or {@code nativescope.dll});</li>
 * <li>the copy bundled in this jar under {@code native/<platform>/<file name>} (for example
 *     {@code native/linux-x86_64/libnativescope.so}), extracted once into {@link BundledFiles#cacheDir()}.</li>
 * </ol>
 *
 * <p>When none of them has it, {@link #load()} throws an {@link UnsatisfiedLinkError} that lists every place
 * tried and why it did not serve.
 */
public final class NativeLibraryLoader {
    public static final String LIBRARY_PATH_PROPERTY = "nativescope.library.path";
    public static final String LIBRARY_NAME = "nativescope";
    /** Folder of the bundled libraries inside the jar. */
    public static final String RESOURCE_ROOT = "native";

    private static boolean loaded;
    private static String loadedFrom;

    private NativeLibraryLoader() {
    }

    /** Whether {@link #load()} has loaded the library in this class loader. */
    public static synchronized boolean isLoaded() {
        return loaded;
    }

    /** The absolute path of the file that was loaded, or null before {@link #load()} succeeded. */
    public static synchronized String loadedFrom() {
        return loadedFrom;
    }

    public static synchronized void load() {
        if (loaded) {
            return;
        }
        String explicit = System.getProperty(LIBRARY_PATH_PROPERTY);
        if (explicit != null && !explicit.isEmpty()) {
            File file = new File(explicit);
            if (!file.isFile()) {
                throw new UnsatisfiedLinkError(
                        LIBRARY_PATH_PROPERTY + " names no file: " + file.getAbsolutePath());
            }
            loadFile(file.toPath());
            return;
        }
        List<String> tried = new ArrayList<>();
        String fileName = System.mapLibraryName(LIBRARY_NAME);
        Path onLibraryPath = findOnLibraryPath(System.getProperty("java.library.path", ""), fileName);
        if (onLibraryPath != null) {
            loadFile(onLibraryPath);
            return;
        }
        tried.add("java.library.path (" + System.getProperty("java.library.path", "") + "): no " + fileName);

        String resource = resourcePath(BundledFiles.platform(), fileName);
        Path extracted;
        try {
            extracted = BundledFiles.extract(resource, BundledFiles.preparedCacheDir().resolve(fileName), false);
        } catch (IOException e) {
            tried.add("bundled " + resource + ": cannot extract it: " + e.getMessage() + " (set -D"
                    + BundledFiles.CACHE_DIR_PROPERTY + " to a writable folder of your own)");
            throw notFound(tried);
        }
        if (extracted == null) {
            tried.add("bundled " + resource + ": not in this jar");
            throw notFound(tried);
        }
        loadFile(extracted);
    }

    private static void loadFile(Path file) {
        String path = file.toAbsolutePath().toString();
        System.load(path);
        ExitDetach.install();
        loaded = true;
        loadedFrom = path;
    }

    /** Where the library for {@code platform} lies in the jar, e.g. {@code native/linux-x86_64/libnativescope.so}. */
    public static String resourcePath(String platform, String fileName) {
        return RESOURCE_ROOT + "/" + platform + "/" + fileName;
    }

    private static UnsatisfiedLinkError notFound(List<String> tried) {
        return new UnsatisfiedLinkError("no " + LIBRARY_NAME + " library to load; tried: " + String.join("; ", tried)
                + " (set -D" + LIBRARY_PATH_PROPERTY + " to the library file)");
    }

    /** The first directory of {@code libraryPath} (path-separator list) that holds {@code fileName}. */
    static Path findOnLibraryPath(String libraryPath, String fileName) {
        for (String dir : libraryPath.split(File.pathSeparator)) {
            if (dir.isEmpty()) {
                continue;
            }
            Path candidate = Paths.get(dir, fileName);
            if (Files.isRegularFile(candidate)) {
                return candidate;
            }
        }
        return null;
    }
}
