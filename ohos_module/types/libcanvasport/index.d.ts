/**
 * canvasport: the N-API module that gives an app's Kotlin/Native UI layer its JS environment, JS-thread
 * callbacks, vsync frames, touch events and the platform services below. App code loads it with
 *
 *     import canvasport from 'libcanvasport.so';
 *
 * Loading it binds the JS environment of the loading thread; everything else the module offers is called
 * by the Kotlin/Native layer through its C functions, not from JS.
 */

/**
 * Returns a + b. A missing argument, or one that is not a number (strings are not converted), gives NaN.
 */
export const bridgeAdd: (a: number, b: number) => number;

/**
 * The platform provider: an object the app creates and hands to its Kotlin/Native UI layer, which passes
 * it on to canvasport (`canvasport_set_platform_provider`). canvasport looks each method up by name at
 * every use and calls it on the JS thread with the provider as `this`.
 *
 * Every method may be missing: the service then logs an error ("... is not a function") and gives its
 * neutral result (nothing, theme 0, no text, false). A method that throws gives the neutral result too.
 */
export interface PlatformProvider {
  /** Opens the URI in another app. */
  __global_openUri?: (uri: string) => void;
  /**
   * The system theme as a number the UI layer understands, read as a 32-bit integer (7.9 gives 7); anything
   * that is not a number counts as 0.
   */
  __global_getSystemTheme?: () => number;
  /** Puts text on the clipboard. */
  __global_clipboard_setText?: (text: string) => void;
  /**
   * The clipboard's text, or null/undefined for none. Text longer than 65535 UTF-8 bytes is cut; a value
   * that is not a string reads as empty text.
   */
  __global_clipboard_getText?: () => string | null | undefined;
  /** Whether the clipboard holds text; anything that is not a boolean counts as false. */
  __global_clipboard_hasText?: () => boolean;
}
