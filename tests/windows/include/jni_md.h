/* The machine-dependent JNI types of a 64-bit Windows JVM, for compiling the JNI layer for Windows x64
 * on a Linux host: jni.h is the same on every platform, only this header differs. */
#ifndef NATIVESCOPE_WIN64_JNI_MD_H
#define NATIVESCOPE_WIN64_JNI_MD_H

#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

/* Windows keeps long at 32 bits (LLP64), so jint is long and jlong a 64-bit integer. */
typedef long jint;
typedef __int64 jlong;
typedef signed char jbyte;

#endif
