/*
 * Defines the method tables of the JDK classes and lists them all in kAll, which LoadClasses and
 * UnloadClasses hand to the shared loader. The order of methods in each table must match the
 * header's index constants: ArrayList's "<init>" sits at kArrayListInit (0) and "add" at
 * kArrayListAdd (1).
 */
#include "edge/jdk_classes.h"

namespace nativescope::jdk {
namespace {

constexpr const char* kObjectResult = "()Ljava/lang/Object;";

// Ids start null and are filled at load; reordering entries would break the index constants.
JavaMethodId g_arrayListMethods[] = {{"<init>", "()V", false, nullptr},
                                     {"add", "(Ljava/lang/Object;)Z", false, nullptr}};
JavaMethodId g_mapMethods[] = {{"entrySet", "()Ljava/util/Set;", false, nullptr}};
JavaMethodId g_setMethods[] = {{"iterator", "()Ljava/util/Iterator;", false, nullptr}};
JavaMethodId g_iteratorMethods[] = {{"hasNext", "()Z", false, nullptr}, {"next", kObjectResult, false, nullptr}};
JavaMethodId g_entryMethods[] = {{"getKey", kObjectResult, false, nullptr},
                                  {"getValue", kObjectResult, false, nullptr}};

}  // namespace

JavaClassIds ArrayListClass = JAVA_CLASS_WITH_METHODS("java/util/ArrayList", g_arrayListMethods);
JavaClassIds MapClass = JAVA_CLASS_WITH_METHODS("java/util/Map", g_mapMethods);
JavaClassIds SetClass = JAVA_CLASS_WITH_METHODS("java/util/Set", g_setMethods);
JavaClassIds IteratorClass = JAVA_CLASS_WITH_METHODS("java/util/Iterator", g_iteratorMethods);
JavaClassIds MapEntryClass = JAVA_CLASS_WITH_METHODS("java/util/Map$Entry", g_entryMethods);
// String has no field or method tables; only its class reference is cached.
JavaClassIds StringClass = {"java/lang/String", nullptr, 0, nullptr, 0, nullptr};

namespace {
// A class left out of this list is never loaded or unloaded, so its users would always look it up
// afresh.
JavaClassIds* const kAll[] = {&ArrayListClass, &MapClass, &SetClass, &IteratorClass, &MapEntryClass, &StringClass};
}

void LoadClasses(JNIEnv* env) { LoadJavaClasses(env, kAll, NATIVESCOPE_COUNT(kAll)); }
void UnloadClasses(JNIEnv* env) { UnloadJavaClasses(env, kAll, NATIVESCOPE_COUNT(kAll)); }

}  // namespace nativescope::jdk
