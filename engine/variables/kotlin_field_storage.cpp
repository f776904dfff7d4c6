// Kotlin scalars that the formatter hands out as pointers to their storage.
#include "variables/kotlin_field_storage.h"

#include "variables/display_formatting.h"
#include "kotlin/kotlin_object_decoding.h"

namespace lldb_debug {
namespace {

bool IsPointerType(lldb::SBType type) { return type.IsValid() && type.IsPointerType(); }

// What a field's storage can hold: a builtin scalar (not void) or a native pointer.
bool IsScalarStorageType(lldb::SBType type) {
    if (!type.IsValid()) return false;
    lldb::SBType canonical = type.GetCanonicalType();
    // A native pointer counts as storage, but a pointer whose type name TypeLooksObjheaderPtr
    // accepts is an object reference instead.
    if (canonical.IsPointerType()) return !TypeLooksObjheaderPtr(type.GetName());
    const lldb::BasicType basic = canonical.GetBasicType();
    // Any other basic type except void counts; non-basic types such as structs report
    // eBasicTypeInvalid.
    return basic != lldb::eBasicTypeInvalid && basic != lldb::eBasicTypeVoid;
}

}  // namespace

bool IsKotlinObjectReference(lldb::SBValue& value) {
    if (!value.IsValid()) return false;
    lldb::SBType type = value.GetType();
    return IsPointerType(type) && TypeLooksObjheaderPtr(type.GetName());
}

// Reads the scalar that a non-object pointer child points at, as a new value of the pointee type
// named after the child. An invalid result means no storage: the child is not such a pointer, the
// pointee is not scalar, the address is null, or the read failed.
lldb::SBValue KotlinScalarStorage(lldb::SBValue& child) {
    if (!child.IsValid()) return lldb::SBValue();
    lldb::SBType type = child.GetType();
    if (!IsPointerType(type) || TypeLooksObjheaderPtr(type.GetName())) return lldb::SBValue();
    lldb::SBType pointee = type.GetPointeeType();
    if (!IsScalarStorageType(pointee)) return lldb::SBValue();
    const uint64_t address = child.GetValueAsUnsigned(0);
    if (address == 0) return lldb::SBValue();
    const char* name = child.GetName();
    lldb::SBValue storage = child.CreateValueFromAddress(name != nullptr ? name : "", address, pointee);
    return storage.IsValid() && !storage.GetError().Fail() ? storage : lldb::SBValue();
}

std::string KotlinScalarStorageText(const char* valueText, const char* typeName, const char* name,
                                    const char* parentTypeName) {
    if (valueText == nullptr) return "";
    FormatDisplayValueParams params;
    params.summary = "";  // present: the byte and char rules read the value text
    params.value = valueText;
    params.parentTypeName = parentTypeName;
    params.typeName = typeName;
    params.name = name;
    // A native pointer in a field is no object reference: nothing to evaluate.
    const std::string display =
        FormatDisplayValueWith(params, [](const char*, const char*) { return std::string(); });
    // When the formatting rules produce nothing, LLDB's own value text is returned unchanged.
    return display.empty() ? valueText : display;
}

// Only objects with exactly one child named value qualify. The field is read through its storage
// pointer, or used directly when it already holds a scalar, and is formatted under the Kotlin type
// name.
std::string KotlinBoxedScalarText(lldb::SBValue& object, const std::string& kotlinTypeName) {
    if (object.GetNumChildren() != 1) return "";
    lldb::SBValue field = object.GetChildAtIndex(0);
    const char* fieldName = field.GetName();
    if (!field.IsValid() || fieldName == nullptr || std::string(fieldName) != "value") return "";
    lldb::SBValue storage = KotlinScalarStorage(field);
    if (!storage.IsValid()) {
        // Without storage, only a field that itself holds a non-pointer scalar is used; a native
        // pointer field yields no text.
        if (!IsScalarStorageType(field.GetType()) || field.GetType().GetCanonicalType().IsPointerType()) return "";
        storage = field;
    }
    // Formats the value as a field named value under the Kotlin type name, with an empty parent
    // type name.
    return KotlinScalarStorageText(storage.GetValue(), kotlinTypeName.c_str(), "value", "");
}

}  // namespace lldb_debug
