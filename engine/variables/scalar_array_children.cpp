/*
 * Lists a window of an array of builtin scalars from one memory read instead of one LLDB value per
 * element. ScalarLayoutOfType maps the element type and the process byte order to a ScalarLayout.
 * AppendScalarArrayChildren converts only the first wanted element through SbValueToVariable,
 * reads the window's bytes, and checks that AppendScalarText reproduces LLDB's own text for that
 * element. Every later row is then built by ScalarElementToVariable from that shared record. Each
 * unmet precondition or mismatch returns false before anything is appended, so the caller can list
 * the children one by one instead.
 */
#include "variables/scalar_array_children.h"

#include "kotlin/kotlin_object_decoding.h"
#include "variables/sbvalue_to_variable.h"

namespace lldb_debug {
namespace {

// Arrays larger than this are listed element by element: the read buffer is
// bounded whatever the debug information claims.
constexpr uint64_t kMaxBulkBytes = 64u << 20;

// Builds the name LLDB gives an array element, e.g. index 3 gives "[3]". The first child's name is
// compared against it to confirm the layout.
std::string ElementName(size_t index) { return "[" + std::to_string(index) + "]"; }

// The target's limit of zeros a float's text writes out before it uses an
// exponent; false when LLDB does not say.
bool FloatZeroPadding(lldb::SBTarget target, uint32_t* padding) {
    lldb::SBDebugger debugger = target.GetDebugger();
    // Without a valid debugger the setting cannot be read, so the float text cannot be known.
    if (!debugger.IsValid()) return false;
    lldb::SBStringList setting = lldb::SBDebugger::GetInternalVariableValue(
        "target.max-zero-padding-in-float-format", debugger.GetInstanceName());
    // Exactly one string is expected. Any other shape counts as LLDB not saying.
    if (setting.GetSize() != 1 || setting.GetStringAtIndex(0) == nullptr) return false;
    const std::string text = setting.GetStringAtIndex(0);
    // Only plain decimal digits, at most nine of them, are accepted. That way stoul cannot throw
    // and the value fits in 32 bits.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *padding = static_cast<uint32_t>(std::stoul(text));
    return true;
}

}  // namespace

bool ScalarLayoutOfType(lldb::SBType type, lldb::ByteOrder order, ScalarLayout* layout) {
    if (!type.IsValid() || layout == nullptr) return false;
    // AppendScalarText only assembles little- or big-endian bytes, so any other byte order is
    // refused.
    if (order != lldb::eByteOrderLittle && order != lldb::eByteOrderBig) return false;
    ScalarLayout candidate;
    // The size comes from the type on this target, so long may be 4 or 8 bytes.
    // ScalarLayoutSupported later rejects sizes that cannot be formatted.
    candidate.byteSize = static_cast<uint32_t>(type.GetByteSize());
    candidate.bigEndian = order == lldb::eByteOrderBig;
    // The canonical type is used so that typedefs of builtin scalars resolve to their basic type.
    switch (type.GetCanonicalType().GetBasicType()) {
        case lldb::eBasicTypeBool:
            candidate.kind = ScalarKind::Bool;
            break;
        case lldb::eBasicTypeChar:
        case lldb::eBasicTypeSignedChar:
        case lldb::eBasicTypeUnsignedChar:
            candidate.kind = ScalarKind::Char;
            break;
        case lldb::eBasicTypeShort:
        case lldb::eBasicTypeInt:
        case lldb::eBasicTypeLong:
        case lldb::eBasicTypeLongLong:
            candidate.kind = ScalarKind::Signed;
            break;
        case lldb::eBasicTypeUnsignedShort:
        case lldb::eBasicTypeUnsignedInt:
        case lldb::eBasicTypeUnsignedLong:
        case lldb::eBasicTypeUnsignedLongLong:
            candidate.kind = ScalarKind::Unsigned;
            break;
        case lldb::eBasicTypeFloat:
        case lldb::eBasicTypeDouble:
            candidate.kind = ScalarKind::Float;
            break;
        default:  // long double, half, wide characters (they carry summaries), 128-bit
            return false;
    }
    // The layout is written to the caller only once kind and size are both known to be
    // formattable.
    if (!ScalarLayoutSupported(candidate)) return false;
    *layout = candidate;
    return true;
}

bool AppendScalarArrayChildren(const ScalarArrayChildrenRequest& r, std::vector<Variable>* out) {
    if (r.frame == nullptr || r.array == nullptr || out == nullptr || r.parentTypeName == nullptr || !r.idOf) {
        return false;
    }
    lldb::SBValue& array = *r.array;
    // The window end is clamped to the child count. For example, first 90, end 200 and childCount
    // 100 list 10 elements.
    const size_t end = r.end < r.childCount ? r.end : r.childCount;
    // Synthetic arrays are refused because a formatter supplies their children, not the bytes in
    // memory.
    if (r.first >= end || array.IsSynthetic()) return false;
    lldb::SBType arrayType = array.GetType();
    if (!arrayType.IsValid() || !arrayType.IsArrayType()) return false;
    lldb::SBType elementType = arrayType.GetArrayElementType();
    lldb::SBProcess process = r.frame->GetThread().GetProcess();
    ScalarLayout layout;
    if (!process.IsValid() || !ScalarLayoutOfType(elementType, process.GetByteOrder(), &layout)) return false;
    // Float text depends on the target's zero-padding setting. When that setting cannot be read,
    // the bytes cannot be formatted as LLDB would.
    if (layout.kind == ScalarKind::Float && !FloatZeroPadding(process.GetTarget(), &layout.floatZeroPadding)) {
        return false;
    }
    const uint64_t stride = layout.byteSize;
    const uint64_t count = end - r.first;
    // Dividing the limit avoids overflowing count * stride. For example, 8-byte doubles allow at
    // most 8388608 elements; larger windows fall back.
    if (count > kMaxBulkBytes / stride) return false;
    const lldb::addr_t base = array.GetLoadAddress();
    // A value without a usable load address has no target memory to read.
    if (base == LLDB_INVALID_ADDRESS || base == 0) return false;
    const lldb::addr_t firstAddress = base + r.first * stride;

    // The first wanted element is converted through LLDB: it gives what all
    // elements share and proves that LLDB shows this array the way the bytes are
    // formatted (no type format, summary or formatter of its own).
    const uint32_t firstIndex = static_cast<uint32_t>(r.first);
    lldb::SBValue firstChild = array.GetChildAtIndex(firstIndex);
    // The child must be a plain element sitting exactly where base plus index times stride puts
    // it.
    if (!firstChild.IsValid() || firstChild.IsSynthetic() || firstChild.GetLoadAddress() != firstAddress) return false;
    const char* firstName = firstChild.GetName();
    if (firstName == nullptr || ElementName(r.first) != firstName) return false;
    const char* firstText = firstChild.GetValue();
    if (firstText == nullptr) return false;
    lldb::SBType childType = firstChild.GetType();
    const std::string staticTypeName = SbValueTypeDisplayString(firstChild, childType);
    Variable like = SbValueToVariable(*r.frame, firstChild, r.idOf(firstIndex), *r.parentTypeName);
    // A summary, children or a different address would make LLDB's row differ from one built from
    // bytes.
    if (!like.summary.empty() || like.hasChildren || like.address != firstAddress) return false;

    std::vector<uint8_t> bytes(static_cast<size_t>(count * stride));
    lldb::SBError error;
    const size_t read = process.ReadMemory(firstAddress, bytes.data(), bytes.size(), error);
    // A short or failed read leaves bytes unformattable, so the whole fast path is abandoned.
    if (error.Fail() || read != bytes.size()) return false;
    std::string text;
    // The first element is also formatted from the bytes and must match LLDB's text exactly. A
    // mismatch means a format or formatter is in play.
    if (!AppendScalarText(layout, bytes.data(), &text) || text != firstText) return false;

    out->reserve(out->size() + static_cast<size_t>(count));
    // A copy is kept because `like` is moved into out, and every later row points at the copy.
    const Variable shared = like;
    out->push_back(std::move(like));
    ScalarElementInputs in;
    in.like = &shared;
    in.staticTypeName = &staticTypeName;
    in.typeLooksObjheaderPtr = TypeLooksObjheaderPtr(staticTypeName.c_str());
    in.parentTypeName = r.parentTypeName;
    for (uint64_t k = 1; k < count; ++k) {
        const size_t index = r.first + static_cast<size_t>(k);
        in.name = ElementName(index);
        in.valueText.clear();
        // The result is not checked because the layout already passed ScalarLayoutSupported and
        // the pointers are non-null.
        AppendScalarText(layout, bytes.data() + k * stride, &in.valueText);
        in.address = firstAddress + k * stride;
        in.variableId = r.idOf(static_cast<uint32_t>(index));
        out->push_back(ScalarElementToVariable(*r.frame, in));
    }
    return true;
}

}  // namespace lldb_debug
