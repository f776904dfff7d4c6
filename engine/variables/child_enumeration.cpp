// How a value's children are listed: listing and id lookup both decide through
// this, so an id leads back to the value that was listed under it.
#include "variables/child_enumeration.h"

#include "kotlin/kotlin_object_decoding.h"
#include "variables/kotlin_field_storage.h"

namespace lldb_debug {
namespace {

// A Kotlin object reference whose fields the formatter already lists while the
// debug information only declares the header type: an "(ObjHeader*)" cast cannot
// parse there, so materialising would only spend two failing evaluations.
bool FormatterListsDeclaredOnlyObject(lldb::SBValue& value, uint32_t count) {
    if (count == 0 || !IsKotlinObjectReference(value)) return false;
    lldb::SBType pointee = value.GetType().GetPointeeType();
    return !pointee.IsValid() || !pointee.IsTypeComplete();
}

}  // namespace

bool IsPointerValue(lldb::SBValue& value) {
    lldb::SBType type = value.GetType();
    return type.IsValid() && type.IsPointerType();
}

ChildEnumeration DecideChildEnumeration(lldb::SBFrame& frame, lldb::SBValue resolved) {
    ChildEnumeration e;
    e.enumValue = resolved;
    e.resolvedCount = resolved.GetNumChildren();
    uint32_t used = e.resolvedCount;
    lldb::SBValue ns = resolved.GetNonSyntheticValue();
    if (ns.IsValid()) {
        const uint32_t nsCount = ns.GetNumChildren();
        if (nsCount != 0 && (nsCount > e.resolvedCount || e.resolvedCount == 0)) {
            e.enumValue = ns;
            used = nsCount;
        }
    }
    e.pointer = IsPointerValue(e.enumValue);
    e.kotlinFields = TypeLooksObjheaderPtr(e.enumValue.GetTypeName());
    if (!FormatterListsDeclaredOnlyObject(e.enumValue, used)) {
        if (e.pointer) e.object = KotlinMaterializeObjheaderObject(frame, e.enumValue);
        if (!e.object.IsValid()) e.object = KotlinMaterializeObjheaderFromHeapAddressValue(frame, e.enumValue);
    }
    if (e.object.IsValid()) {
        e.list = PickValueForChildEnumeration(e.object);
        e.count = e.list.GetNumChildren();
        e.branch = DecideChildBranch(true, e.count);
    } else {
        e.list = e.enumValue;
        e.count = used;
        e.branch = ChildBranch::DefaultEnum;
    }
    // Fields of a Kotlin object have no C++ dynamic type; asking the language
    // runtimes for one costs more than making the child itself.
    if (e.kotlinFields) e.list.SetPreferDynamicValue(lldb::eNoDynamicValues);
    return e;
}

ListedChild ChildOf(ChildEnumeration& e, int32_t index) {
    ListedChild c;
    if (index < 0) {
        if (e.branch == ChildBranch::PointerDerefSingle) c.value = e.object;
        return c;
    }
    c.value = e.list.GetChildAtIndex(static_cast<uint32_t>(index));
    if (e.kotlinFields) {
        lldb::SBValue storage = KotlinScalarStorage(c.value);
        if (storage.IsValid()) {
            c.value = storage;
            c.scalarStorage = true;
        }
    }
    return c;
}

}  // namespace lldb_debug
