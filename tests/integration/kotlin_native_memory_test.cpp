// Kotlin objects of a debuggee shaped like a real Kotlin/Native binary (ObjHeader
// only forward-declared, the runtime without debug information), decoded from
// memory with the formatter stand-in in the real shapes loaded. That script asks
// the runtime for everything by expression, so a count of zero evaluations also
// shows that none of its summaries or providers ran.
#include "expression_count.h"
#include "stopped_fixture.h"

using namespace lldb_debug;
using nativescope_testing::ExpressionEvaluations;
using nativescope_testing::StoppedFixture;

namespace {

// The stop is in inspect_objects() itself.
constexpr int32_t kObjectsFrame = 0;
const char kObjectsStop[] = "breakpoint set -f kn_app.c -p \"kn-stop: objects\"";

std::vector<std::string> Names(const std::vector<Variable>& vars) {
    std::vector<std::string> names;
    for (const Variable& v : vars) names.push_back(v.name);
    return names;
}

class KotlinNativeMemory : public ::testing::Test {
public:
    // LLDB's formatters are process-wide: the simple stand-in that other suites load
    // (category "default") is switched off here, so only the real shapes apply.
    static void SetUpTestSuite() {
        shared = new StoppedFixture("kotlin_native", "kotlin_native_formatter.py");
        if (!shared->StopAt(kObjectsStop)) ADD_FAILURE() << "could not stop at the objects";
        std::string out;
        shared->engine().HandleInterpreterCommand("type category disable default", &out);
    }
    static void TearDownTestSuite() {
        std::string out;
        shared->engine().HandleInterpreterCommand("type category enable default", &out);
        delete shared;
        shared = nullptr;
    }
    static StoppedFixture* shared;
    DebugEngine& engine() { return shared->engine(); }
};
StoppedFixture* KotlinNativeMemory::shared = nullptr;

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
    const auto start = engine().GetVariableChildren(engine().GetVariableChildren(locals["line"].variableId)[0].variableId);
    ASSERT_EQ(Names(start), (std::vector<std::string>{"x", "y", "label"}));
    EXPECT_EQ(start[0].value, "1");
    EXPECT_EQ(start[2].value, "\"a\"");
    const auto sample = engine().GetVariableChildren(locals["sample"].variableId);
    ASSERT_EQ(sample.size(), 11u);
    EXPECT_EQ(sample[9].type, "kotlin.String");
    EXPECT_EQ(sample[10].value, "null");
    const auto tail = engine().GetVariableChildrenRange(locals["numbers"].variableId, 9999, 10);
    ASSERT_EQ(tail.size(), 1u);
    EXPECT_EQ(tail[0].value, "100000");
    EXPECT_EQ(Names(engine().GetChildVariablesByPath(0, kObjectsFrame, "line.end")),
              (std::vector<std::string>{"x", "y", "label"}));
    const auto names = engine().GetVariableChildren(locals["names"].variableId);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[1].value, "\"beta\"");
    EXPECT_EQ(names[2].category, VariableCategory::NullPointer);

    EXPECT_EQ(ExpressionEvaluations(engine()), before);
}

}  // namespace
