#include "kotlin/kotlin_object_layout.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kotlin/kotlin_collections.h"
#include "support/hex_text.h"
#include "variables/display_formatting.h"

namespace lldb_debug {

uint64_t KotlinLoadLe(const uint8_t* bytes, size_t size) {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    return value;
}

namespace {

constexpr uint32_t kWord = kKotlinWord;
// Type-info block: +8 extended info, +20 instance size.
constexpr uint32_t kTypeInfoPrefix = 24;
constexpr uint32_t kExtendedInfoPrefix = 32;
// Arrays: +8 element count, elements from +16.
constexpr uint32_t kArrayLengthOffset = 8;
constexpr uint32_t kArrayDataOffset = kKotlinArrayDataOffset;
// First read of an instance: enough for most objects, strings' heads and array heads.
constexpr size_t kFirstObjectRead = 64;
// Bulk element reads are split into pieces of at most this many bytes.
constexpr size_t kMaxBulkRead = 1u << 20;
// Field names are read in aligned pieces so that no read crosses a page it does not need.
constexpr size_t kNameChunk = 64;
// Elements shown on an array's row and string bytes read for a display.
constexpr uint32_t kArrayPreviewElements = 8;
constexpr size_t kStringPreviewBytes = 2 * kMaxKotlinDisplayLength;

constexpr auto& LoadLe = KotlinLoadLe;

bool Fits(uint64_t address, uint64_t size) { return size == 0 || address <= UINT64_MAX - (size - 1); }

bool ReadExact(const TargetMemory& memory, uint64_t address, void* buffer, size_t size) {
    if (!memory.read || address == 0 || !Fits(address, size)) return false;
    return size == 0 || memory.read(address, buffer, size);
}

bool ReadVector(const TargetMemory& memory, uint64_t address, size_t size, std::vector<uint8_t>* out) {
    out->assign(size, 0);
    return ReadExact(memory, address, out->data(), size);
}

// A NUL-terminated name of 1..kMaxKotlinFieldNameLength bytes, or false.
bool ReadFieldName(const TargetMemory& memory, uint64_t address, std::string* out) {
    out->clear();
    uint64_t at = address;
    while (out->size() <= kMaxKotlinFieldNameLength) {
        const size_t chunk = kNameChunk - static_cast<size_t>(at % kNameChunk);
        char buffer[kNameChunk];
        if (!ReadExact(memory, at, buffer, chunk)) return false;
        const void* nul = std::memchr(buffer, '\0', chunk);
        if (nul != nullptr) {
            out->append(buffer, static_cast<const char*>(nul) - buffer);
            return !out->empty() && out->size() <= kMaxKotlinFieldNameLength;
        }
        out->append(buffer, chunk);
        at += chunk;
    }
    return false;
}

bool IsScalarRuntimeType(uint8_t type) { return type >= 2 && type <= 10; }

std::shared_ptr<KotlinClassLayout> StringLayout(uint64_t typeInfo, std::string name) {
    auto layout = std::make_shared<KotlinClassLayout>();
    layout->typeInfo = typeInfo;
    layout->className = std::move(name);
    layout->isArray = true;
    layout->elementType = static_cast<uint8_t>(KotlinRuntimeType::Int16);
    layout->elementSize = 2;
    return layout;
}

std::string DecimalSigned(int64_t value) { return std::to_string(value); }

// Kotlin's Float/Double.toString: plain notation for 1e-3 <= |x| < 1e7, else
// d.dddE±n; always at least one digit after the point.
template <typename T>
std::string KotlinFloatText(T value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string sci(buffer, result.ptr);
    std::string sign;
    if (sci[0] == '-') {
        sign = "-";
        sci.erase(0, 1);
    }
    const size_t e = sci.find('e');
    std::string digits = sci.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int exponent = std::atoi(sci.c_str() + e + 1);
    const T magnitude = std::fabs(value);
    if (magnitude >= static_cast<T>(1e-3) && magnitude < static_cast<T>(1e7)) {
        std::string out;
        if (exponent >= 0) {
            std::string whole = digits.substr(0, std::min<size_t>(digits.size(), exponent + 1));
            whole.append(static_cast<size_t>(exponent + 1) - whole.size(), '0');
            std::string fraction = digits.size() > static_cast<size_t>(exponent + 1) ? digits.substr(exponent + 1) : "0";
            out = whole + "." + fraction;
        } else {
            out = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
        }
        return sign + out;
    }
    std::string mantissa = digits.substr(0, 1) + "." + (digits.size() > 1 ? digits.substr(1) : "0");
    return sign + mantissa + "E" + std::to_string(exponent);
}

}  // namespace

// Decoded from at most kStringPreviewBytes.
std::string KotlinStringPreview(const TargetMemory& memory, uint64_t address) {
    uint8_t head[12] = {};
    if (!ReadExact(memory, address + kWord, head, sizeof head)) return "";
    const uint32_t count = static_cast<uint32_t>(LoadLe(head, 4));
    const uint32_t flags = static_cast<uint32_t>(LoadLe(head + 8, 2));
    if (count < 1 || count > kMaxKotlinStringCount) return "";
    const KotlinStringPayload where = KotlinStringPayloadOf(count, flags, kWord);
    if (where.bytes <= 0) return "";
    size_t n = static_cast<size_t>(std::min<int64_t>(where.bytes, kStringPreviewBytes));
    const bool cut = static_cast<int64_t>(n) < where.bytes;
    if (where.encoding != 1 && (n % 2) != 0) {
        if (!cut) return "";  // a complete UTF-16 payload is never odd
        --n;
    }
    std::vector<uint8_t> bytes;
    if (!ReadVector(memory, address + where.offset, n, &bytes)) return "";
    std::string text = KotlinStringFromMemoryDecodePayload(where.encoding, bytes);
    return cut ? text + kKotlinEllipsis : text;
}

namespace {

bool IsCharClass(const KotlinClassLayout& layout) {
    return layout.className == "kotlin.Char" || layout.className == "kotlin.CharArray";
}

const uint8_t* FieldBytes(const KotlinObjectSnapshot& object, const KotlinField& field) {
    const uint32_t size = KotlinRuntimeTypeSize(field.runtimeType);
    if (size == 0 || static_cast<uint64_t>(field.offset) + size > object.bytes.size()) return nullptr;
    return object.bytes.data() + field.offset;
}

}  // namespace

std::string KotlinNestedDisplay(const TargetMemory& memory, KotlinLayoutCache& cache, uint64_t reference) {
    if (reference == 0) return "null";
    const KotlinObjectSnapshot nested = ReadKotlinObject(memory, cache, reference, true);
    if (!nested.valid()) return PaddedPointerText(reference);
    const KotlinClassLayout& layout = *nested.layout;
    if (layout.IsString()) return "\"" + KotlinStringPreview(memory, reference) + "\"";
    if (layout.IsBoxedScalar()) return KotlinObjectDisplay(memory, cache, nested);
    if (layout.isArray) return layout.ShortName() + "(size=" + std::to_string(nested.arrayLength) + ")";
    const KotlinCollectionView collection = KotlinCollectionOf(memory, cache, nested);
    if (collection.valid()) return KotlinCollectionDisplay(memory, cache, collection, 1);
    return layout.ShortName() + (layout.fields.empty() ? "()" : "(" + std::string(kKotlinEllipsis) + ")");
}

KotlinDecodedValue DecodeKotlinReference(const TargetMemory& memory, KotlinLayoutCache& cache, uint64_t reference) {
    KotlinDecodedValue out;
    out.runtimeType = static_cast<uint8_t>(KotlinRuntimeType::ObjectRef);
    out.reference = reference;
    out.rawText = PaddedPointerText(reference);
    if (reference == 0) {
        out.typeName = "kotlin.Any?";
        out.valueText = "null";
        out.decodedReference = true;
        return out;
    }
    const KotlinObjectSnapshot object = ReadKotlinObject(memory, cache, reference, true);
    if (!object.valid()) {
        out.valueText = out.rawText;
        return out;
    }
    out.decodedReference = true;
    if (DecodeKotlinCollection(memory, cache, object, &out)) return out;
    out.typeName = object.layout->className;
    out.valueText = KotlinReferenceDisplay(memory, cache, object);
    out.childCount = KotlinChildCount(object);
    return out;
}

namespace {

void DecodeScalar(uint8_t runtimeType, const uint8_t* bytes, bool asChar, KotlinDecodedValue* out) {
    out->runtimeType = runtimeType;
    out->typeName = asChar && runtimeType == static_cast<uint8_t>(KotlinRuntimeType::Int16)
                        ? "kotlin.Char"
                        : KotlinScalarTypeName(runtimeType);
    out->valueText = FormatKotlinScalar(runtimeType, bytes, asChar);
    out->rawText = out->valueText;
}

}  // namespace

const char kKotlinEllipsis[] = "\xE2\x80\xA6";

bool KotlinDisplayText::Append(const std::string& piece) {
    if (full_) return false;
    text_ += piece;
    if (text_.size() > kMaxKotlinDisplayLength) {
        size_t cut = kMaxKotlinDisplayLength;
        while (cut > 0 && (static_cast<unsigned char>(text_[cut]) & 0xC0) == 0x80) --cut;
        text_.resize(cut);
        text_ += kKotlinEllipsis;
        full_ = true;
    }
    return !full_;
}

uint32_t KotlinRuntimeTypeSize(uint8_t runtimeType) {
    switch (static_cast<KotlinRuntimeType>(runtimeType)) {
        case KotlinRuntimeType::ObjectRef: return 8;
        case KotlinRuntimeType::Int8: return 1;
        case KotlinRuntimeType::Int16: return 2;
        case KotlinRuntimeType::Int32: return 4;
        case KotlinRuntimeType::Int64: return 8;
        case KotlinRuntimeType::Float32: return 4;
        case KotlinRuntimeType::Float64: return 8;
        case KotlinRuntimeType::NativePtr: return 8;
        case KotlinRuntimeType::Boolean: return 1;
        case KotlinRuntimeType::Vector128: return 16;
        case KotlinRuntimeType::Invalid: break;
    }
    return 0;
}

const char* KotlinScalarTypeName(uint8_t runtimeType) {
    switch (static_cast<KotlinRuntimeType>(runtimeType)) {
        case KotlinRuntimeType::Int8: return "kotlin.Byte";
        case KotlinRuntimeType::Int16: return "kotlin.Short";
        case KotlinRuntimeType::Int32: return "kotlin.Int";
        case KotlinRuntimeType::Int64: return "kotlin.Long";
        case KotlinRuntimeType::Float32: return "kotlin.Float";
        case KotlinRuntimeType::Float64: return "kotlin.Double";
        case KotlinRuntimeType::NativePtr: return "kotlin.native.internal.NativePtr";
        case KotlinRuntimeType::Boolean: return "kotlin.Boolean";
        case KotlinRuntimeType::Vector128: return "kotlin.native.Vector128";
        default: break;
    }
    return "";
}

bool KotlinClassLayout::IsBoxedScalar() const {
    return !isArray && fields.size() == 1 && fields[0].name == "value" && IsScalarRuntimeType(fields[0].runtimeType) &&
           className.rfind("kotlin.", 0) == 0;
}

const KotlinField* KotlinClassLayout::FieldNamed(const std::string& name) const {
    for (const KotlinField& field : fields) {
        if (field.name == name) return &field;
    }
    return nullptr;
}

std::string KotlinClassLayout::ShortName() const {
    const size_t dot = className.rfind('.');
    return dot == std::string::npos ? className : className.substr(dot + 1);
}

std::shared_ptr<const KotlinClassLayout> ReadKotlinClassLayout(const TargetMemory& memory, uint64_t typeInfo) {
    if (memory.addressByteSize != kWord || typeInfo == 0) return nullptr;
    uint8_t block[kTypeInfoPrefix];
    if (!ReadExact(memory, typeInfo, block, sizeof block)) return nullptr;
    if ((LoadLe(block, 8) & ~uint64_t{3}) != typeInfo) return nullptr;
    std::string name = KonanClassNameFromTypeInfo(memory, typeInfo);
    if (name.empty()) return nullptr;
    // Strings keep their own decoder; their class is recognised by name alone.
    if (name == "kotlin.String") return StringLayout(typeInfo, std::move(name));

    const uint64_t extended = LoadLe(block + 8, 8);
    const int32_t instanceSize = static_cast<int32_t>(LoadLe(block + 20, 4));
    if (extended == 0 || instanceSize == 0) return nullptr;
    uint8_t ext[kExtendedInfoPrefix];
    if (!ReadExact(memory, extended, ext, sizeof ext)) return nullptr;
    const int32_t fieldsCount = static_cast<int32_t>(LoadLe(ext, 4));

    auto layout = std::make_shared<KotlinClassLayout>();
    layout->typeInfo = typeInfo;
    layout->className = std::move(name);
    if (instanceSize < 0) {
        // Arrays: minus the element size, and minus the element's runtime type.
        if (instanceSize < -16 || fieldsCount >= 0 || fieldsCount < -10) return nullptr;
        const uint8_t elementType = static_cast<uint8_t>(-fieldsCount);
        const uint32_t elementSize = static_cast<uint32_t>(-instanceSize);
        if (KotlinRuntimeTypeSize(elementType) != elementSize) return nullptr;
        layout->isArray = true;
        layout->elementType = elementType;
        layout->elementSize = elementSize;
        return layout;
    }
    if (static_cast<uint32_t>(instanceSize) < kWord || static_cast<uint32_t>(instanceSize) > kMaxKotlinInstanceSize ||
        fieldsCount < 0 || static_cast<uint32_t>(fieldsCount) > kMaxKotlinFields) {
        return nullptr;
    }
    layout->instanceSize = static_cast<uint32_t>(instanceSize);
    const uint32_t n = static_cast<uint32_t>(fieldsCount);
    if (n == 0) return layout;
    std::vector<uint8_t> offsets, types, names;
    if (!ReadVector(memory, LoadLe(ext + 8, 8), 4 * size_t{n}, &offsets) ||
        !ReadVector(memory, LoadLe(ext + 16, 8), n, &types) ||
        !ReadVector(memory, LoadLe(ext + 24, 8), kWord * size_t{n}, &names)) {
        return nullptr;
    }
    layout->fields.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        KotlinField field;
        const int32_t offset = static_cast<int32_t>(LoadLe(offsets.data() + 4 * i, 4));
        field.runtimeType = types[i];
        const uint32_t size = KotlinRuntimeTypeSize(field.runtimeType);
        if (size == 0 || offset < static_cast<int32_t>(kWord) ||
            static_cast<uint64_t>(offset) + size > layout->instanceSize) {
            return nullptr;
        }
        field.offset = static_cast<uint32_t>(offset);
        if (!ReadFieldName(memory, LoadLe(names.data() + kWord * i, kWord), &field.name)) return nullptr;
        layout->fields.push_back(std::move(field));
    }
    return layout;
}

std::shared_ptr<const KotlinClassLayout> KotlinLayoutCache::ForHeaderWord(const TargetMemory& memory,
                                                                          uint64_t headerWord) {
    if (headerWord <= 3) return nullptr;
    const uint64_t block = headerWord & ~uint64_t{3};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = byBlock_.find(block);
        if (it != byBlock_.end()) return it->second;
    }
    std::shared_ptr<const KotlinClassLayout> layout;
    uint64_t first = 0;
    if (ReadTargetWordLe(memory, block, &first)) {
        if ((first & ~uint64_t{3}) == block) {
            layout = ReadKotlinClassLayout(memory, block);
        } else if (first > 3) {
            // A meta block: its first word leads to the type-info block.
            layout = ReadKotlinClassLayout(memory, first & ~uint64_t{3});
        }
    }
    std::shared_ptr<KotlinCharFields> charFields;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        charFields = charFields_;
    }
    const auto isInt16 = [](const KotlinField& f) {
        return f.runtimeType == static_cast<uint8_t>(KotlinRuntimeType::Int16);
    };
    if (layout != nullptr && charFields != nullptr &&
        std::any_of(layout->fields.begin(), layout->fields.end(), isInt16)) {
        auto marked = std::make_shared<KotlinClassLayout>(*layout);
        charFields->Mark(*marked);
        layout = std::move(marked);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (byBlock_.size() >= kMaxEntries) byBlock_.clear();
    byBlock_[block] = layout;
    return layout;
}

void KotlinLayoutCache::SetCharFields(std::shared_ptr<KotlinCharFields> charFields) {
    std::lock_guard<std::mutex> lock(mutex_);
    charFields_ = std::move(charFields);
}

size_t KotlinLayoutCache::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return byBlock_.size();
}

KotlinObjectSnapshot ReadKotlinObject(const TargetMemory& memory, KotlinLayoutCache& cache, uint64_t address,
                                      bool allowStrings) {
    KotlinObjectSnapshot object;
    if (address == 0 || memory.addressByteSize != kWord) return object;
    std::vector<uint8_t> bytes;
    // The first read guesses; near the end of a mapping a smaller head still works.
    bool read = false;
    for (size_t size : {kFirstObjectRead, size_t{kArrayDataOffset}, size_t{kWord}}) {
        if (ReadVector(memory, address, size, &bytes)) {
            read = true;
            break;
        }
    }
    if (!read) return object;
    std::shared_ptr<const KotlinClassLayout> layout = cache.ForHeaderWord(memory, LoadLe(bytes.data(), kWord));
    if (layout == nullptr || (layout->IsString() && !allowStrings)) return object;
    if (layout->isArray) {
        if (bytes.size() < kArrayDataOffset) return object;
        object.arrayLength = static_cast<uint32_t>(LoadLe(bytes.data() + kArrayLengthOffset, 4));
        const uint64_t dataBytes = static_cast<uint64_t>(object.arrayLength) * layout->elementSize;
        if (!Fits(address, kArrayDataOffset + dataBytes)) return object;
    } else if (bytes.size() < layout->instanceSize) {
        if (!ReadVector(memory, address, layout->instanceSize, &bytes)) return object;
    } else {
        bytes.resize(layout->instanceSize);
    }
    object.address = address;
    object.throughMeta = (LoadLe(bytes.data(), kWord) & ~uint64_t{3}) != layout->typeInfo;
    object.layout = std::move(layout);
    object.bytes = std::move(bytes);
    return object;
}

std::string FormatKotlinScalar(uint8_t runtimeType, const uint8_t* bytes, bool asChar) {
    if (bytes == nullptr) return "";
    switch (static_cast<KotlinRuntimeType>(runtimeType)) {
        case KotlinRuntimeType::Int8: return DecimalSigned(static_cast<int8_t>(bytes[0]));
        case KotlinRuntimeType::Int16: {
            const uint16_t unit = static_cast<uint16_t>(LoadLe(bytes, 2));
            return asChar ? KotlinCharDisplayFromCodeUnit(unit) : DecimalSigned(static_cast<int16_t>(unit));
        }
        case KotlinRuntimeType::Int32: return DecimalSigned(static_cast<int32_t>(LoadLe(bytes, 4)));
        case KotlinRuntimeType::Int64: return DecimalSigned(static_cast<int64_t>(LoadLe(bytes, 8)));
        case KotlinRuntimeType::Float32: {
            float value;
            std::memcpy(&value, bytes, 4);
            return KotlinFloatText(value);
        }
        case KotlinRuntimeType::Float64: {
            double value;
            std::memcpy(&value, bytes, 8);
            return KotlinFloatText(value);
        }
        case KotlinRuntimeType::NativePtr: return PaddedPointerText(LoadLe(bytes, 8));
        case KotlinRuntimeType::Boolean: return bytes[0] != 0 ? "true" : "false";
        case KotlinRuntimeType::Vector128: {
            char buffer[40];
            std::snprintf(buffer, sizeof buffer, "0x%016" PRIx64 "%016" PRIx64, LoadLe(bytes + 8, 8), LoadLe(bytes, 8));
            return buffer;
        }
        default: break;
    }
    return "";
}

std::string KotlinObjectDisplay(const TargetMemory& memory, KotlinLayoutCache& cache,
                                const KotlinObjectSnapshot& object) {
    if (!object.valid()) return "";
    const KotlinClassLayout& layout = *object.layout;
    if (layout.IsString()) return "\"" + KotlinStringPreview(memory, object.address) + "\"";
    if (layout.IsBoxedScalar()) {
        return FormatKotlinScalar(layout.fields[0].runtimeType, FieldBytes(object, layout.fields[0]),
                                  IsCharClass(layout));
    }
    if (!layout.isArray) {
        const KotlinCollectionView collection = KotlinCollectionOf(memory, cache, object);
        return collection.valid() ? KotlinCollectionDisplay(memory, cache, collection)
                                  : KotlinFieldsDisplay(memory, cache, object);
    }
    KotlinDisplayText text;
    text.Append(layout.ShortName() + "(size=" + std::to_string(object.arrayLength) + ") [");
    // The first elements in one read; referenced objects are named, not opened (collections show their contents).
    const uint32_t size = layout.elementSize;
    uint32_t shown = std::min(object.arrayLength, kArrayPreviewElements);
    std::vector<uint8_t> bytes;
    if (shown > 0 && !ReadVector(memory, object.address + kArrayDataOffset, size_t{shown} * size, &bytes)) shown = 0;
    const bool references = layout.elementType == static_cast<uint8_t>(KotlinRuntimeType::ObjectRef);
    for (uint32_t i = 0; i < shown; ++i) {
        const uint8_t* element = bytes.data() + size_t{i} * size;
        const std::string value = references ? KotlinNestedDisplay(memory, cache, LoadLe(element, kWord))
                                             : FormatKotlinScalar(layout.elementType, element, IsCharClass(layout));
        if (!text.Append((i == 0 ? "" : ", ") + value)) return text.text();
    }
    text.Append(object.arrayLength > shown ? std::string(shown > 0 ? ", " : "") + kKotlinEllipsis + "]" : "]");
    return text.text();
}

std::string KotlinFieldsDisplay(const TargetMemory& memory, KotlinLayoutCache& cache,
                                const KotlinObjectSnapshot& object) {
    if (!object.valid() || object.layout->isArray) return KotlinObjectDisplay(memory, cache, object);
    const KotlinClassLayout& layout = *object.layout;
    KotlinDisplayText text;
    text.Append(layout.ShortName() + "(");
    for (size_t i = 0; i < layout.fields.size(); ++i) {
        const KotlinField& field = layout.fields[i];
        std::string value;
        if (field.runtimeType == static_cast<uint8_t>(KotlinRuntimeType::ObjectRef)) {
            const uint8_t* bytes = FieldBytes(object, field);
            value = bytes != nullptr ? KotlinNestedDisplay(memory, cache, LoadLe(bytes, kWord)) : "?";
        } else {
            value = FormatKotlinScalar(field.runtimeType, FieldBytes(object, field), field.isChar);
        }
        if (!text.Append((i == 0 ? "" : ", ") + field.name + "=" + value)) return text.text();
    }
    text.Append(")");
    return text.text();
}

std::string KotlinReferenceDisplay(const TargetMemory& memory, KotlinLayoutCache& cache,
                                  const KotlinObjectSnapshot& object) {
    if (object.valid() && object.layout->IsString()) {
        return "\"" + KotlinStringFromMemory(memory, object.address) + "\"";
    }
    return KotlinObjectDisplay(memory, cache, object);
}

KotlinDecodedValue DecodeKotlinField(const TargetMemory& memory, KotlinLayoutCache& cache,
                                     const KotlinObjectSnapshot& object, uint32_t index) {
    KotlinDecodedValue out;
    if (!object.valid() || object.layout->isArray || index >= object.layout->fields.size()) return out;
    const KotlinField& field = object.layout->fields[index];
    const uint8_t* bytes = FieldBytes(object, field);
    if (bytes == nullptr) return out;
    if (field.runtimeType == static_cast<uint8_t>(KotlinRuntimeType::ObjectRef)) {
        out = DecodeKotlinReference(memory, cache, LoadLe(bytes, kWord));
    } else {
        DecodeScalar(field.runtimeType, bytes, field.isChar || IsCharClass(*object.layout), &out);
    }
    out.name = field.name;
    out.address = object.address + field.offset;
    return out;
}

std::vector<KotlinDecodedValue> DecodeKotlinArrayElements(const TargetMemory& memory, KotlinLayoutCache& cache,
                                                          const KotlinObjectSnapshot& array, uint32_t first,
                                                          uint32_t count) {
    std::vector<KotlinDecodedValue> out;
    if (!array.valid() || !array.layout->isArray || array.layout->IsString() || first >= array.arrayLength) return out;
    const uint32_t n = std::min(count, array.arrayLength - first);
    const uint32_t size = array.layout->elementSize;
    const uint64_t start = array.address + kArrayDataOffset + static_cast<uint64_t>(first) * size;
    const bool asChar = IsCharClass(*array.layout);
    const bool references = array.layout->elementType == static_cast<uint8_t>(KotlinRuntimeType::ObjectRef);
    // Pieces of whole elements, each read in one go.
    const uint32_t perPiece = static_cast<uint32_t>(kMaxBulkRead / size);
    std::vector<uint8_t> piece;
    out.reserve(n);
    for (uint32_t done = 0; done < n;) {
        const uint32_t take = std::min(perPiece, n - done);
        const uint64_t at = start + static_cast<uint64_t>(done) * size;
        if (!ReadVector(memory, at, static_cast<size_t>(take) * size, &piece)) break;
        for (uint32_t k = 0; k < take; ++k) {
            const uint8_t* bytes = piece.data() + static_cast<size_t>(k) * size;
            KotlinDecodedValue element;
            if (references) {
                element = DecodeKotlinReference(memory, cache, LoadLe(bytes, kWord));
            } else {
                DecodeScalar(array.layout->elementType, bytes, asChar, &element);
            }
            element.name = "[" + std::to_string(first + done + k) + "]";
            element.address = at + static_cast<uint64_t>(k) * size;
            out.push_back(std::move(element));
        }
        done += take;
    }
    return out;
}

std::vector<KotlinDecodedValue> DecodeKotlinChildren(const TargetMemory& memory, KotlinLayoutCache& cache,
                                                     const KotlinObjectSnapshot& object, size_t first, size_t end) {
    const uint32_t count = KotlinChildCount(object);
    std::vector<KotlinDecodedValue> out;
    if (first >= count || end <= first) return out;
    const size_t bounded = std::min<size_t>(end, first + kMaxKotlinChildrenPerRequest);
    const uint32_t last = static_cast<uint32_t>(std::min<size_t>(bounded, count));
    if (object.layout->isArray) {
        return DecodeKotlinArrayElements(memory, cache, object, static_cast<uint32_t>(first),
                                         last - static_cast<uint32_t>(first));
    }
    for (uint32_t i = static_cast<uint32_t>(first); i < last; ++i) {
        out.push_back(DecodeKotlinField(memory, cache, object, i));
    }
    return out;
}

uint32_t KotlinChildCount(const KotlinObjectSnapshot& object) {
    if (!object.valid() || object.layout->IsString()) return 0;
    if (object.layout->isArray) return object.arrayLength;
    return static_cast<uint32_t>(object.layout->fields.size());
}

}  // namespace lldb_debug
