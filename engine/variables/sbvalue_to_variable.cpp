// One LLDB value -> one variable record: Kotlin runtime type, Kotlin-style display
// value and the expansion decision, with an optional per-step timing line.
#include "variables/display_formatting.h"
#include "support/env_switches.h"
#include "support/log.h"
#include "support/ascii_case.h"
#include "variables/kotlin_field_storage.h"
#include "variables/kotlin_memory_objects.h"
#include "kotlin/kotlin_object_decoding.h"
#include "variables/sbvalue_to_variable.h"
#include "variables/variable_ids.h"

namespace lldb_debug {

ValueType ValueTypeFromLldb(int lldbValueType) {
    static const ValueType kMap[] = {ValueType::Global,        ValueType::Static,  ValueType::Argument,
                                     ValueType::Local,         ValueType::RegisterValue, ValueType::Invalid,
                                     ValueType::ConstResult,   ValueType::Local};
    if (lldbValueType < 1 || lldbValueType > 8) return ValueType::Invalid;
    return kMap[lldbValueType - 1];
}

namespace {
// A builtin scalar under any typedef name (int16_t, size_t, ...) has nothing to expand.
bool IsBuiltinScalar(lldb::SBType& type) {
    return type.IsValid() && type.GetCanonicalType().GetBasicType() != lldb::eBasicTypeInvalid;
}
}  // namespace

namespace {
// The rules with the value's type already at hand (the conversion has fetched it).
void ApplyExpandAndCategoryRules(Variable& r, lldb::SBType& type, VariableCategory category,
                                 const char* staticTypeName) {
    // Cheap text checks first: most rows (scalars, rows with children) stop there.
    if (category != VariableCategory::Primitive && category != VariableCategory::String && r.numChildren == 0 &&
        !r.value.empty() && !IsKotlinEmptySingletonCollectionType(r.type.c_str()) && type.IsValid() &&
        !IsBuiltinScalar(type)) {
        if (AsciiLower(r.value) != "null") {
            r.hasChildren = true;
            r.numChildren = 1;
        }
    }
    // A null reference has nothing behind it, whatever LLDB or a formatter guesses.
    const bool neverExpand = category == VariableCategory::String || category == VariableCategory::NullPointer ||
                             IsKotlinEmptySingletonCollectionType(r.type.c_str()) ||
                             ScalarNameStopsExpansion(staticTypeName, r.type.c_str());
    if (neverExpand) {
        r.hasChildren = false;
        r.numChildren = 0;
    }
}
}  // namespace

void ApplySbVariableExpandAndCategoryRules(Variable& r, lldb::SBValue& value, VariableCategory category,
                                           const char* staticTypeName) {
    lldb::SBType type = value.GetType();
    ApplyExpandAndCategoryRules(r, type, category, staticTypeName);
}

StopPosition ReadStopPosition(lldb::SBFrame& frame) {
    StopPosition stop;
    lldb::SBLineEntry entry = frame.GetLineEntry();
    stop.valid = entry.IsValid();
    if (stop.valid) {
        stop.line = entry.GetLine();
        stop.column = entry.GetColumn();
        stop.file = entry.GetFileSpec();
    }
    return stop;
}

bool ReachedBySourceOrder(const StopPosition& stop, lldb::SBValue& value) {
    if (!stop.valid) return true;
    lldb::SBDeclaration declaration = value.GetDeclaration();
    return ReachedBySourceOrder(stop, declaration);
}

bool ReachedBySourceOrder(const StopPosition& stop, lldb::SBDeclaration& declaration) {
    if (!stop.valid) return true;
    // An invalid declaration and one in another file are both reached whatever its
    // line says, so the order of lines decides first and the validity and the files
    // (four more LLDB calls) are looked at only when it says no. An invalid
    // declaration reports line 0 or a line that is not used: either way the lines
    // cannot make it reached wrongly. The column matters only on the stop line.
    SourceOrderInputs in;
    in.lineEntryValid = true;
    in.declarationValid = true;
    in.stopLine = stop.line;
    in.stopColumn = stop.column;
    in.declLine = declaration.GetLine();
    if (in.stopColumn != 0 && in.declLine != 0 && in.declLine == in.stopLine) {
        in.declColumn = declaration.GetColumn();
    }
    if (DeclarationReachedBySourceOrder(in)) return true;
    if (!declaration.IsValid()) return true;
    if (!stop.file.IsValid()) return false;
    lldb::SBFileSpec declFile = declaration.GetFileSpec();
    return declFile.IsValid() && stop.file != declFile;
}

bool VariableReachedBySourceOrder(lldb::SBFrame& frame, lldb::SBValue& value) {
    return ReachedBySourceOrder(ReadStopPosition(frame), value);
}

namespace {

// The phase times of one conversion; a phase the conversion skips stays 0.
struct ConversionTimes {
    const char* name = nullptr;
    KotlinRuntimePath path = KotlinRuntimePath::Unset;
    double staticType = 0, nonSynthetic = 0, resolve = 0, summary = 0, value = 0, display = 0, address = 0,
           valueType = 0, category = 0, mightHaveChildren = 0, numChildren = 0, inScope = 0;
};

void WriteConversionTiming(const ConversionTimes& t, const std::string& variableId, double totalMs) {
    LogWrite(
        "[TIMING] SbValueToVariable name=%s id=%s kotlinRuntimePath=%s total_ms=%.3f staticType_ms=%.3f "
        "nonSynthetic_ms=%.3f resolveKotlinType_ms=%.3f getSummary_ms=%.3f getValue_ms=%.3f "
        "formatDisplay_ms=%.3f loadAddress_ms=%.3f valueTypeEnum_ms=%.3f varCategory_ms=%.3f "
        "mightHaveChildren_ms=%.3f getNumChildren_ms=%.3f isInScope_ms=%.3f\n",
        t.name != nullptr ? t.name : "?", variableId.c_str(), KotlinRuntimePathLabel(t.path), totalMs, t.staticType,
        t.nonSynthetic, t.resolve, t.summary, t.value, t.display, t.address, t.valueType, t.category,
        t.mightHaveChildren, t.numChildren, t.inScope);
    LogFlush();
}

// scalarStorage: v is a Kotlin scalar read from its storage (KotlinScalarStorage),
// shown as that scalar and never expanded. knownInScope: the caller knows the answer
// of IsInScope (true), which is a locking query of its own.
Variable ConvertValue(lldb::SBFrame& frame, lldb::SBValue v, const std::string& variableId,
                      const std::string& parentTypeName, bool scalarStorage, bool knownInScope = false) {
    // Phase times for the optional timing line, written on the way out; no clock
    // is read while it is off.
    ConversionTimes times;
    ScopedTimingLine timing(LogChannelOn(LogChannel::SbvalueToVarTiming), [&](const Stopwatch& watch) {
        WriteConversionTiming(times, variableId, watch.ElapsedMs());
    });
    Stopwatch& watch = timing.watch();
    Variable record;
    // Name and static type are the same with or without the synthetic form;
    // reading them without keeps the formatter script asleep for objects that
    // are decoded from memory.
    NonSyntheticReads raw(v);
    const char* rawName = v.GetName();
    if (rawName != nullptr) record.name = rawName;
    times.name = rawName;

    watch.LapMs();
    lldb::SBType staticSbType = v.GetType();
    const std::string staticTypeName = SbValueTypeDisplayString(v, staticSbType);
    times.staticType = watch.LapMs();
    Variable decoded;
    if (KotlinMemoryVariable(frame, v, staticSbType, staticTypeName, variableId, &decoded, &times.path)) {
        // Diagnostic mode still compares every source of the type name.
        if (LogChannelOn(LogChannel::KotlinTypeResolve)) {
            raw.Restore();
            (void)ResolveKotlinType(frame, v, staticTypeName, false);
        }
        times.resolve = watch.LapMs();  // the decoding stands in for the type resolution
        return decoded;
    }
    raw.Restore();
    lldb::SBValue nonSynthetic = v.GetNonSyntheticValue();
    if (!nonSynthetic.IsValid()) nonSynthetic = v;
    times.nonSynthetic = watch.LapMs();

    KotlinTypeResolution resolution =
        ResolveKotlinType(frame, v, nonSynthetic, staticSbType, staticTypeName, watch.on());
    times.resolve = watch.LapMs();
    times.path = resolution.path;
    record.type = resolution.typeName;

    const char* summaryText = nullptr;
    if (!resolution.summary.empty()) {
        summaryText = resolution.summary.c_str();
    } else {
        summaryText = nonSynthetic.GetSummary();
    }
    times.summary = watch.LapMs();
    const char* valueText = v.GetValue();
    times.value = watch.LapMs();

    const bool objectReference = TypeLooksObjheaderPtr(staticTypeName.c_str());
    // A null reference shows "null" whatever the display rules say (one of them
    // would evaluate an ObjHeader cast of the null pointer).
    const bool nullReference = objectReference && IsNullPointerValue(valueText != nullptr ? valueText : "");
    std::string display;
    if (scalarStorage) {
        display = KotlinScalarStorageText(valueText, staticTypeName.c_str(), rawName, parentTypeName.c_str());
    } else if (!nullReference) {
        FormatDisplayValueParams params;
        params.frame = &frame;
        params.summary = summaryText;
        params.value = valueText;
        params.parentTypeName = parentTypeName.c_str();
        params.typeName = staticTypeName.c_str();
        params.name = rawName;
        display = FormatDisplayValue(params);
    }
    // A boxed scalar's summary only names its field; the row shows the value.
    if (objectReference && !nullReference && resolution.typeName != staticTypeName &&
        KotlinBoxedScalarNeverExpand(resolution.typeName.c_str())) {
        const std::string boxed = KotlinBoxedScalarText(v, resolution.typeName);
        if (!boxed.empty()) display = boxed;
    }
    times.display = watch.LapMs();

    if (nullReference) {
        record.value = "null";
    } else if (!display.empty()) {
        record.value = display;
    } else if (valueText != nullptr) {
        record.value = valueText;
    }
    if (summaryText != nullptr) record.summary = summaryText;

    watch.LapMs();
    record.address = v.GetLoadAddress();
    times.address = watch.LapMs();
    record.valueType = ValueTypeFromLldb(static_cast<int>(v.GetValueType()));
    times.valueType = watch.LapMs();
    const VariableCategory category = VariableCategoryFromTypeName(record.type.c_str(), valueText);
    times.category = watch.LapMs();
    record.hasChildren = v.MightHaveChildren();
    times.mightHaveChildren = watch.LapMs();
    record.numChildren = v.GetNumChildren();
    times.numChildren = watch.LapMs();
    ApplyExpandAndCategoryRules(record, staticSbType, category, staticTypeName.c_str());
    if (scalarStorage) {
        record.hasChildren = false;
        record.numChildren = 0;
    }
    watch.LapMs();
    record.isInScope = knownInScope || v.IsInScope();
    times.inScope = watch.LapMs();
    record.valueChanged = false;
    record.variableId = variableId;
    record.category = category;

    return record;
}

}  // namespace

Variable SbValueToVariable(lldb::SBFrame& frame, lldb::SBValue v, const std::string& variableId,
                           const std::string& parentTypeName) {
    return ConvertValue(frame, v, variableId, parentTypeName, false);
}

Variable InScopeSbValueToVariable(lldb::SBFrame& frame, lldb::SBValue v, const std::string& variableId,
                                  const std::string& parentTypeName) {
    return ConvertValue(frame, v, variableId, parentTypeName, false, true);
}

Variable KotlinScalarStorageToVariable(lldb::SBFrame& frame, lldb::SBValue storage, const std::string& variableId,
                                       const std::string& parentTypeName) {
    return ConvertValue(frame, storage, variableId, parentTypeName, true);
}

Variable ScalarElementToVariable(lldb::SBFrame& frame, const ScalarElementInputs& in) {
    Variable record;
    record.name = in.name;
    record.type = in.like->type;
    const char* valueText = in.valueText.c_str();
    FormatDisplayValueParams params;
    params.frame = &frame;
    params.value = valueText;
    params.parentTypeName = in.parentTypeName->c_str();
    params.typeName = in.staticTypeName->c_str();
    params.name = in.name.c_str();
    const std::string display = FormatDisplayValue(params);
    if (in.typeLooksObjheaderPtr && IsNullPointerValue(valueText)) {
        record.value = "null";
    } else if (!display.empty()) {
        record.value = display;
    } else {
        record.value = in.valueText;
    }
    record.address = in.address;
    record.valueType = in.like->valueType;
    // The category and the expansion rules depend on the text only for pointers
    // ("0x...") and object headers; for a builtin scalar they come from the type,
    // so every element shares those of `like`.
    record.hasChildren = in.like->hasChildren;
    record.numChildren = in.like->numChildren;
    record.isInScope = in.like->isInScope;
    record.valueChanged = false;
    record.variableId = in.variableId;
    record.category = in.like->category;
    return record;
}

}  // namespace lldb_debug
