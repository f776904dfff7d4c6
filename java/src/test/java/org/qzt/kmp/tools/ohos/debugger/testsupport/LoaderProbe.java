package org.qzt.kmp.tools.ohos.debugger.testsupport;

import org.qzt.kmp.tools.ohos.debugger.jni.LLDBNativeWrapper;
import org.qzt.kmp.tools.ohos.debugger.jni.NativeLibraryLoader;

/**
 * Run in a child JVM: calls one native that needs no engine (so the library must be loaded and bound) and
 * prints the file the loader took, or the loader's failure message with exit code 3.
 */
public final class LoaderProbe {
    private LoaderProbe() {
    }

    public static void main(String[] args) {
        try {
            LLDBNativeWrapper.getLastAttachErrorMessage();
        } catch (UnsatisfiedLinkError | ExceptionInInitializerError | NoClassDefFoundError e) {
            Throwable cause = e.getCause() != null ? e.getCause() : e;
            System.out.println("failed: " + cause.getMessage());
            System.exit(3);
        }
        System.out.println("loaded: " + NativeLibraryLoader.loadedFrom());
    }
}
