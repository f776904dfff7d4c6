// Kotlin objects of a debuggee shaped like a real Kotlin/Native binary (ObjHeader
// only forward-declared, the runtime without debug information), decoded from
// memory with the formatter stand-in in the real shapes loaded. That script asks
// the runtime for everything by expression, so a count of zero evaluations also
// shows that none of its summaries or providers ran.
#include "expression_count.h"
#include "stopped_fixture.h"
#include "variable_rows.h"

using namespace lldb_debug;
using nativescope_testing::ExpressionEvaluations;
using nativescope_testing::Listed;
using nativescope_testing::Names;
using nativescope_testing::Paged;
using nativescope_testing::StoppedFixture;

namespace {

// Each stop is in the function that holds the locals. inspect_objects() is a small
// frame; many_objects() holds 200 object locals of every kind, the frame a real
// Kotlin function with many references presents to the page.
constexpr int32_t kObjectsFrame = 0;
const char kObjectsStop[] = "breakpoint set -f kn_app.c -p \"kn-stop: objects\"";
const char kManyObjectsStop[] = "breakpoint set -f kn_app.c -p \"kn-stop: many-objects\"";

// One debuggee per suite, stopped at `kStop`.
template <const char* kStop>
class KotlinNativeStopped : public ::testing::Test {
public:
    // LLDB's formatters are process-wide: the simple stand-in that other suites load
    // (category "default") is switched off here, so only the real shapes apply.
    static void SetUpTestSuite() { shared = nativescope_testing::StopKotlinNativeWithoutDefaults(kStop); }
    static void TearDownTestSuite() { nativescope_testing::ReleaseKotlinNativeStop(shared); }
    static StoppedFixture* shared;
    DebugEngine& engine() { return shared->engine(); }
};
template <const char* kStop>
StoppedFixture* KotlinNativeStopped<kStop>::shared = nullptr;

using KotlinNativeMemory = KotlinNativeStopped<kObjectsStop>;
using KotlinNativeManyObjects = KotlinNativeStopped<kManyObjectsStop>;

TEST_F(KotlinNativeMemory, RowsAndChildrenWithoutAnyEvaluation) {
    const long before = ExpressionEvaluations(engine());
    ASSERT_GE(before, 0);
    engine().ClearFrameVariablesPageCache();
    auto locals = shared->Locals(kObjectsFrame);
    const struct {
        const char* name;
        const char* type;
        const char* value;
        uint32_t numChildren;
    } table[] = {
        {"point", "com.example.Point", "Point(x=3, y=4, label=\"origin\")", 3},
        {"line", "com.example.Line", "Line(start=Point(\xE2\x80\xA6), end=Point(\xE2\x80\xA6))", 2},
        {"sample", "com.example.Sample",
         "Sample(flag=true, tiny=-5, small=-300, letter=75, count=7, big=1234567890123, ratio=0.5, precise=2.25, "
         "handle=0x0000000000001000, name=\"Hello, Kotlin\", nothing=",
         11},
        {"numbers", "kotlin.IntArray", "IntArray(size=10000) [10, 20, 30, 40, 50, 60, 70, 80, \xE2\x80\xA6]", 10000},
        {"names", "kotlin.Array", "Array(size=3) [\"alpha\", \"beta\", null]", 3},
        {"greeting", "kotlin.String", "\"Hello, Kotlin\"", 0},
        {"unicode", "kotlin.String", "\"Gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80\"", 0},
        {"boxedInt", "kotlin.Int", "42", 1},
        {"boxedBoolean", "kotlin.Boolean", "true", 1},
        {"boxedLong", "kotlin.Long", "1234567890123", 1},
        {"boxedDouble", "kotlin.Double", "0.5", 1},
        {"boxedChar", "kotlin.Char", "'K' 75", 1},
        {"boxedByte", "kotlin.Byte", "-5", 1},
    };
    for (const auto& row : table) {
        ASSERT_EQ(locals.count(row.name), 1u) << row.name;
        const Variable& v = locals[row.name];
        EXPECT_EQ(v.type, row.type) << row.name;
        EXPECT_EQ(v.value.substr(0, std::string(row.value).size()), row.value) << row.name;
        EXPECT_EQ(v.numChildren, row.numChildren) << row.name;
        EXPECT_EQ(v.hasChildren, row.numChildren > 0) << row.name;
    }

    // Children through ids, ranges and dotted paths, also through the meta block of line.
    const auto start = Listed(engine().GetVariableChildren(Listed(engine().GetVariableChildren(locals["line"].variableId))[0].variableId));
    ASSERT_EQ(Names(start), (std::vector<std::string>{"x", "y", "label"}));
    EXPECT_EQ(start[0].value, "1");
    EXPECT_EQ(start[2].value, "\"a\"");
    const auto sample = Listed(engine().GetVariableChildren(locals["sample"].variableId));
    ASSERT_EQ(sample.size(), 11u);
    EXPECT_EQ(sample[9].type, "kotlin.String");
    EXPECT_EQ(sample[10].value, "null");
    const auto tail = Listed(engine().GetVariableChildrenRange(locals["numbers"].variableId, 9999, 10));
    ASSERT_EQ(tail.size(), 1u);
    EXPECT_EQ(tail[0].value, "100000");
    EXPECT_EQ(Names(Listed(engine().GetChildVariablesByPath(kSelectedThread, kObjectsFrame, "line.end"))),
              (std::vector<std::string>{"x", "y", "label"}));
    const auto names = Listed(engine().GetVariableChildren(locals["names"].variableId));
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[1].value, "\"beta\"");
    EXPECT_EQ(names[2].category, VariableCategory::NullPointer);

    EXPECT_EQ(ExpressionEvaluations(engine()), before);
}

TEST_F(KotlinNativeManyObjects, PagesOfTwoHundredObjectLocalsAreDecodedWithoutAnyEvaluation) {
    const long before = ExpressionEvaluations(engine());
    ASSERT_GE(before, 0);
    engine().ClearFrameVariablesPageCache();
    const auto first = Paged(engine().GetVariablesPage(kSelectedThread, kObjectsFrame, 0, 50));
    EXPECT_GE(first.totalFiltered, 200);
    ASSERT_EQ(first.variables.size(), 50u);
    engine().ClearFrameVariablesPageCache();
    const auto last = Paged(engine().GetVariablesPage(kSelectedThread, kObjectsFrame, 150, 50));
    ASSERT_EQ(last.variables.size(), 50u);

    // The ten kinds in turn (kn_runtime.h), at the start of the frame and deep into it.
    const struct {
        const std::vector<Variable>& page;
        size_t row;
        const char* name;
        const char* type;
        const char* value;
    } table[] = {
        {first.variables, 0, "o001", "com.example.Point", "Point(x=0, y=0, label=\"p0\")"},
        {first.variables, 1, "o002", "com.example.Line", "Line(start=Point("},
        {first.variables, 2, "o003", "com.example.Sample", "Sample(flag=true, tiny=-5, small=-300, letter=75, count=2,"},
        {first.variables, 3, "o004", "kotlin.Array", "Array(size=3) [\"n3\", \"beta\", null]"},
        {first.variables, 4, "o005", "kotlin.String", "\"item 4\""},
        {first.variables, 5, "o006", "kotlin.Int", "5"},
        {first.variables, 7, "o008", "kotlin.IntArray", "IntArray(size=5) [7, 14, 21, 28, 35]"},
        {first.variables, 8, "o009", "kotlin.Double", "8.5"},
        {last.variables, 0, "o151", "com.example.Point", "Point(x=150, y=-150, label=\"p150\")"},
        {last.variables, 49, "o200", "", ""},
    };
    for (const auto& row : table) {
        const Variable& v = row.page[row.row];
        EXPECT_EQ(v.name, row.name);
        if (*row.type == '\0') continue;
        EXPECT_EQ(v.type, row.type) << row.name;
        EXPECT_EQ(v.value.substr(0, std::string(row.value).size()), row.value) << row.name;
    }
    // Every row of both pages is either a decoded Kotlin object or a null reference.
    for (const auto* page : {&first.variables, &last.variables}) {
        for (const Variable& v : *page) {
            const bool kotlinType = v.type.rfind("kotlin.", 0) == 0 || v.type.rfind("com.example.", 0) == 0;
            EXPECT_TRUE(kotlinType || v.category == VariableCategory::NullPointer) << v.name << ": " << v.type;
            EXPECT_EQ(v.category == VariableCategory::NullPointer, (v.name.back() - '0') % 10 == 7 ||
                                                                        (v.name.back() - '0') % 10 == 0)
                << v.name;
        }
    }
    // A decoded row of the page expands through its id like any other.
    const auto line = Listed(engine().GetVariableChildren(first.variables[41].variableId));
    ASSERT_EQ(Names(line), (std::vector<std::string>{"start", "end"}));
    EXPECT_EQ(Listed(engine().GetVariableChildren(line[1].variableId))[1].value, "41");

    EXPECT_EQ(ExpressionEvaluations(engine()), before);
}

}  // namespace
