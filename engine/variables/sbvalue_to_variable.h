// Conversion of LLDB values into variable records, the expansion rules and the
// visibility filters used when listing frame variables.
#pragma once

#include <lldb/API/LLDB.h>

#include <string>

#include "debug_records.h"

namespace lldb_debug {

Variable SbValueToVariable(lldb::SBFrame& frame, lldb::SBValue value, const std::string& variableId,
                           const std::string& parentTypeName);
// The same for a value known to be in scope (a frame variable of an in-scope list
// at the stop it was listed at): the record says so without asking LLDB.
Variable InScopeSbValueToVariable(lldb::SBFrame& frame, lldb::SBValue value, const std::string& variableId,
                                  const std::string& parentTypeName);
// A Kotlin scalar read from its storage (see KotlinScalarStorage): shown as that
// scalar, with the byte, char and boolean rules, and never expandable.
Variable KotlinScalarStorageToVariable(lldb::SBFrame& frame, lldb::SBValue storage, const std::string& variableId,
                                       const std::string& parentTypeName);
// One element of an array of builtin scalars whose value text was formatted from
// memory: the record SbValueToVariable makes from the element's own SBValue.
// `like` is another element of the same array converted by SbValueToVariable
// (it carries the type, value kind, scope, category and expansion that all
// elements share: for a builtin scalar none of them depends on the value).
struct ScalarElementInputs {
    const Variable* like = nullptr;
    const std::string* staticTypeName = nullptr;  // display name of the element's static type
    bool typeLooksObjheaderPtr = false;           // TypeLooksObjheaderPtr(staticTypeName)
    const std::string* parentTypeName = nullptr;
    std::string name;
    std::string valueText;
    uint64_t address = 0;
    std::string variableId;
};
Variable ScalarElementToVariable(lldb::SBFrame& frame, const ScalarElementInputs& in);
void ApplySbVariableExpandAndCategoryRules(Variable& record, lldb::SBValue& value, VariableCategory category,
                                           const char* staticTypeName);
bool VariableReachedBySourceOrder(lldb::SBFrame& frame, lldb::SBValue& value);
// The same check with the frame's stop position read once for many variables.
struct StopPosition {
    bool valid = false;
    uint32_t line = 0;
    uint32_t column = 0;
    lldb::SBFileSpec file;
};
StopPosition ReadStopPosition(lldb::SBFrame& frame);
bool ReachedBySourceOrder(const StopPosition& stop, lldb::SBValue& value);
// The same with the variable's declaration already read.
bool ReachedBySourceOrder(const StopPosition& stop, lldb::SBDeclaration& declaration);
ValueType ValueTypeFromLldb(int lldbValueType);

}  // namespace lldb_debug
