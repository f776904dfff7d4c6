/*
 * Checks how variable values become display text and categories. It covers the Kotlin-aware
 * formatter over type, value, summary, parent type and name, LLDB's quoted character notation,
 * boolean and Kotlin Char display, the predicates that stop child expansion or spot null pointers,
 * and the mapping of type names to variable categories. The formatter is driven through
 * FormatDisplayValueWith with a caller-supplied object-header step, so tests can see whether that
 * step is asked and what its answer does.
 */
#include "variables/display_formatting.h"
#include "kotlin/kotlin_char_text.h"

#include <gtest/gtest.h>

using namespace lldb_debug;

namespace {

// Lets table rows spell a null text apart from an empty one, which the formatter treats
// differently.
const char* const kNull = nullptr;

// One set of formatter inputs plus the text expected back.
struct DisplayCase {
    const char* type;
    const char* value;
    const char* summary;
    const char* parent;
    const char* name;
    const char* shown;
};

// Runs FormatDisplayValueWith with an object-header step that records its input.
std::string Show(const DisplayCase& c, std::string* evaluated = nullptr) {
    FormatDisplayValueParams p;
    p.typeName = c.type;
    p.value = c.value;
    p.summary = c.summary;
    p.parentTypeName = c.parent;
    p.name = c.name;
    // The step returns an empty string, which the rows show leaves the value text in place. It
    // records the value it was given, writing (null) for a null, so being asked always leaves a
    // non-empty record.
    return FormatDisplayValueWith(p, [evaluated](const char*, const char* value) {
        if (evaluated != nullptr) *evaluated = value != nullptr ? value : "(null)";
        return std::string();
    });
}

// A bool prints true or false only for a byte or 0/1 text, so 2 stays 2, and an unsigned char
// reads as a boolean when its parent type names kotlin.Boolean. A char gets its code appended only
// when the summary is empty rather than null. A short named myChar prints as a Kotlin Char but one
// named count stays a number, a kotlin.Char beyond 16 bits prints as its number, kotlin.Byte is
// signed, and a non-empty summary wins over the value.
TEST(DisplayValue, KotlinScalarsAndSummaries) {
    const DisplayCase table[] = {
        {"bool", "'\\x01'", "", "", "flag", "true"},
        {"bool", "'\\0'", "", "", "flag", "false"},
        {"kotlin.Boolean", "1", kNull, "", "b", "true"},
        {"bool", "0 ", kNull, "", "b", "false"},
        {"bool", "2", kNull, "", "b", "2"},
        {"unsigned char", "'\\x01'", "", "v kotlin.Boolean", "value", "true"},
        {"unsigned char", "'A'", "", "", "u", "'A' 65"},
        {"unsigned char", "'A'", kNull, "", "u", "'A'"},  // null summary: steps 2 and 3 see nothing
        {"kotlin.Byte", "'\\xff'", "", "", "b", "-1"},
        {"int8_t", "'\\x7f'", "", "", "b", "127"},
        {"short", "97", "", "", "myChar", "'a' 97"},
        {"short", "97", "", "", "count", "97"},
        {"kotlin.Char", "70000", "", "", "c", "70000"},
        {"kotlin.Char", "-1", "", "", "c", "-1"},
        {"kotlin.Char", kNull, "'A'", "", "c", "'A'"},  // null value: the walk stops before the summary
        {"kotlin.Char", "", "{bool} x", "", "c", "{bool} x"},
        {"uint16_t", "9786", "", "", "myChar", "9786"},  // only short/int16_t borrow the name rule
        {"char", "'\\''", "", "", "c", "'\\'' 39"},
        {"int", "5", "five", "", "n", "five"},
        {"int", "5", kNull, "", "n", "5"},
        {"int", kNull, kNull, "", "n", ""},
    };
    for (const DisplayCase& c : table) {
        EXPECT_EQ(Show(c), c.shown) << c.type << " / " << (c.value ? c.value : "null") << " / "
                                    << (c.summary ? c.summary : "null");
    }
}

// For int *, 0x0 asks the header step and 0X10 does not, while an ObjHeader pointer asks even for
// 12. When the step returns nothing the value itself is shown; when it returns text, that text
// replaces the value.
TEST(DisplayValue, ObjectHeaderSummaryIsAskedOnlyForPointerTexts) {
    const struct {
        const char* type;
        const char* value;
        bool asks;
    } table[] = {
        {"int *", "0x0", true},
        {"int *", "0X10", false},
        {"struct ObjHeader *", "12", true},
        {"struct ObjHeader *", "0x1000", true},
        {"long", "16", false},
    };
    for (const auto& c : table) {
        std::string evaluated;
        EXPECT_EQ(Show({c.type, c.value, "", "", "p", c.value}, &evaluated), c.value);
        EXPECT_EQ(!evaluated.empty(), c.asks) << c.type << " " << c.value;
    }
    FormatDisplayValueParams p;
    p.typeName = "struct ObjHeader *";
    p.value = "0x1000";
    EXPECT_EQ(FormatDisplayValueWith(p, [](const char*, const char*) { return std::string("Point(x=1)"); }),
              "Point(x=1)");
}

// Accepted forms are optional leading blanks, then one plain character, a backslash escape, an
// octal escape (\777 yields 255) or \x with hex digits; text after the closing quote is ignored.
// Empty quotes, two characters, an unknown escape, a bare \x and a null pointer all fail.
TEST(QuotedBytes, LldbCharacterNotation) {
    const struct {
        const char* text;
        int byte;  // -1: fails
    } table[] = {
        {"'A'", 65},       {" \t'A'", 65},  {"'\\101'", 65}, {"'\\x4'", 4},    {"'\\xff'", 255}, {"'\\''", 39},
        {"'\\\\'", 92},    {"'\\n'", 10},   {"'\\0'", 0},    {"'\\777'", 255}, {"'A' rest", 65}, {"'\\q'", -1},
        {"''", -1},        {"'ab", -1},     {"'ab'", -1},    {"A", -1},        {"'", -1},        {"'\\x'", -1},
    };
    for (const auto& c : table) {
        uint8_t out = 0;
        const bool ok = ParseLldbQuotedByte(c.text, &out);
        EXPECT_EQ(ok, c.byte >= 0) << c.text;
        if (ok) {
            EXPECT_EQ(out, c.byte) << c.text;
        }
    }
    uint8_t out = 0;
    EXPECT_FALSE(ParseLldbQuotedByte(nullptr, &out));
}

TEST(QuotedBytes, BooleanAndCharDisplay) {
    EXPECT_EQ(FormatBooleanChar("'\\x00 junk'", "", "bool"), "false");
    EXPECT_EQ(FormatBooleanChar("'0'", "", "bool"), "true") << "the character 0, not the byte 0";
    EXPECT_EQ(FormatBooleanChar("'yes'", "", "bool"), "true");
    EXPECT_EQ(FormatBooleanChar("'\\x01'", "", "int"), "");
    const std::pair<uint16_t, const char*> chars[] = {
        {65, "'A' 65"}, {10, "'\\x0a' 10"}, {39, "'\\'' 39"}, {92, "'\\\\' 92"}, {0x263A, "'\\u263a' 9786"},
        {0x7F, "'\\x7f' 127"}, {0xE9, "'\\xe9' 233"},
    };
    for (const auto& [unit, text] : chars) EXPECT_EQ(KotlinCharDisplayFromCodeUnit(unit), text);
}

TEST(TypePredicates, NeverExpandEmptyListAndNullPointers) {
    for (const char* t : {"kotlin.Int?", "kotlin.ULong??", "unsigned long long", "Bool", "kotlin.UByte"}) {
        EXPECT_TRUE(KotlinBoxedScalarNeverExpand(t)) << t;
    }
    for (const char* t : {"kotlin.Integer", "", "kotlin.String", "int *"}) EXPECT_FALSE(KotlinBoxedScalarNeverExpand(t)) << t;
    // Scalar names stop expansion as static types only, not as the runtime class of an object reference.
    const struct {
        const char* staticType;
        const char* resolvedType;
        bool stops;
    } expansion[] = {
        {"int", "int", true},           {"kotlin.Int", "kotlin.Int", true},   {"ObjHeader *", "kotlin.Int", false},
        {"ObjHeader *", "kotlin.Boolean?", false}, {"struct ObjHeader *", "kotlin.Char", false},
        {"ObjHeader *", "com.example.Point", false}, {"Wrapper *", "kotlin.Int", true},
    };
    for (const auto& c : expansion) {
        EXPECT_EQ(ScalarNameStopsExpansion(c.staticType, c.resolvedType), c.stops) << c.staticType << " / " << c.resolvedType;
    }
    EXPECT_TRUE(IsKotlinEmptySingletonCollectionType("kotlin.collections.EmptyList"));
    EXPECT_FALSE(IsKotlinEmptySingletonCollectionType("kotlin.collections.EmptySet"));
    for (const char* v : {"0x", "0x0", "0X0000000000000000"}) EXPECT_TRUE(IsNullPointerValue(v)) << v;
    for (const char* v : {"0x10", "0", "", "0x0 "}) EXPECT_FALSE(IsNullPointerValue(v)) << v;
    EXPECT_TRUE(TypeLooksKotlinByte("signed char"));
    EXPECT_FALSE(TypeLooksKotlinByte("bytes"));
    EXPECT_TRUE(TypeLowerEndsWith("abc", ""));
}

// Rows are tried in order and the first match wins, so kotlin.Array<kotlin.String> is a String and
// ArrayList an Array. A value text such as Sequence of 3 can decide, Result counts only under
// kotlin, other dotted names are user types and undotted ones Other. int with 0x0000 is a
// NullPointer, yet an empty type with 0x0 and an ObjHeader pointer with 0x are Other.
TEST(Categories, FirstMatchingRowDecides) {
    using C = VariableCategory;
    const struct {
        const char* type;
        const char* value;
        C category;
    } table[] = {
        {"kotlin.collections.ArrayList", "0x1", C::Array},
        {"kotlin.Array<kotlin.String>", nullptr, C::String},
        {"kotlin.collections.HashMap", nullptr, C::Map},
        {"kotlin.collections.LinkedHashSet", nullptr, C::Set},
        {"kotlin.collections.EmptyList", nullptr, C::List},
        {"kotlin.sequences.Sequence", nullptr, C::Sequence},
        {"struct ObjHeader *", "Sequence of 3", C::Sequence},
        {"kotlin.Pair", nullptr, C::Tuple},
        {"kotlin.ranges.IntRange", nullptr, C::Range},
        {"kotlin.Result", nullptr, C::Result},
        {"com.example.Result", nullptr, C::UserType},
        {"kotlin.Enum", nullptr, C::Enum},
        {"kotlin.Function1", nullptr, C::Function},
        {"kotlin.IllegalStateException", nullptr, C::Throwable},
        {"kotlin.Lazy", nullptr, C::Lazy},
        {"kotlin.Unit", nullptr, C::Unit},
        {"kotlin.text.Regex", nullptr, C::Regex},
        {"kotlin.Int", nullptr, C::Primitive},
        {"unsigned char", "'A'", C::Primitive},
        {"kotlin.Any", nullptr, C::Other},
        {"com.example.Foo", nullptr, C::UserType},
        {"Foo", nullptr, C::Other},
        {"int", "0x0000", C::NullPointer},
        {"struct ObjHeader *", "0x", C::Other},
        {"", "0x0", C::Other},
    };
    for (const auto& c : table) EXPECT_EQ(VariableCategoryFromTypeName(c.type, c.value), c.category) << c.type;
}

}  // namespace
