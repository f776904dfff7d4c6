// Scalars that the Kotlin/Native formatter hands out by address: a scalar field or
// primitive-array element arrives as a typed pointer to its storage ("(int32_t *)
// 0x..."), so the value itself is that pointer's one child. These helpers reach the
// scalar itself, for rows that show the value and for boxed scalars.
#pragma once

#include <lldb/API/LLDB.h>

#include <string>

namespace lldb_debug {

// A Kotlin object reference: its children, if any, are the formatter's fields.
bool IsKotlinObjectReference(lldb::SBValue& value);

// The scalar behind `child` when child (a child of a Kotlin object reference) is a
// typed pointer to scalar storage: a value named like the child, of the pointee
// type, at the pointed-to address. Invalid for any other child.
lldb::SBValue KotlinScalarStorage(lldb::SBValue& child);

// The text a boxed scalar (kotlin.Int, kotlin.Boolean, ...) shows on its row: its one
// field `value`, displayed as a scalar of `kotlinTypeName`. Empty when the object
// shows no such field.
std::string KotlinBoxedScalarText(lldb::SBValue& object, const std::string& kotlinTypeName);

// The display of a scalar read from its storage: LLDB gives no summary there, yet
// the byte, char and boolean rules apply as for any Kotlin scalar.
std::string KotlinScalarStorageText(const char* valueText, const char* typeName, const char* name,
                                    const char* parentTypeName);

}  // namespace lldb_debug
