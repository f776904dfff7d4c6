// The JDK classes the natives use: ArrayList for the older interface's lists, and
// Map, Set, Iterator, Map.Entry and String for reading initDebugger's environment map.
#pragma once

#include <jni.h>

#include "edge/java_classes.h"

namespace nativescope::jdk {

extern JavaClassIds ArrayListClass;  // methods: kArrayListInit, kArrayListAdd
constexpr size_t kArrayListInit = 0;
constexpr size_t kArrayListAdd = 1;

extern JavaClassIds MapClass;  // method 0: entrySet
extern JavaClassIds SetClass;  // method 0: iterator
extern JavaClassIds IteratorClass;  // methods: kIteratorHasNext, kIteratorNext
constexpr size_t kIteratorHasNext = 0;
constexpr size_t kIteratorNext = 1;
extern JavaClassIds MapEntryClass;  // methods: kEntryGetKey, kEntryGetValue
constexpr size_t kEntryGetKey = 0;
constexpr size_t kEntryGetValue = 1;
extern JavaClassIds StringClass;

void LoadClasses(JNIEnv* env);
void UnloadClasses(JNIEnv* env);

}  // namespace nativescope::jdk
