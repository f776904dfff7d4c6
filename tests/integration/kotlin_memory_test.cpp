// Kotlin objects decoded from debuggee memory: rows, children, ranges and dotted
// paths, and proof that neither an expression nor the formatter script was
// needed for them. The debuggee stops in stop_kotlin(): frame 1 holds objects
// whose classes carry extended type infos, and 200 references to such objects.
#include <cstdlib>

#include "engine_process.h"
#include "expression_count.h"
#include "variables/kotlin_memory_objects.h"

#include "kotlin/kotlin_object_layout.h"
#include "stopped_fixture.h"
#include "variable_rows.h"

using namespace lldb_debug;
using nativescope_testing::Listed;
using nativescope_testing::Names;
using nativescope_testing::Paged;
using nativescope_testing::StoppedFixture;
using nativescope_testing::kLocalsFrame;

namespace {

// Tests share one StoppedFixture stopped in stop_kotlin, so their changes carry over: the memory
// write below is undone, and the final test stops the debuggee again.
class KotlinMemory : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        shared = new StoppedFixture;
        // On failure the suite still runs; each test then fails on its own lookups.
        if (!shared->StopIn("stop_kotlin")) ADD_FAILURE() << "could not stop in stop_kotlin";
    }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    static StoppedFixture* shared;

    DebugEngine& engine() { return shared->engine(); }
    std::map<std::string, Variable> Locals() { return shared->Locals(); }

    // Runs an interpreter command, records a failure together with the output if it is refused,
    // and returns the output.
    std::string Command(const std::string& command) {
        std::string out;
        EXPECT_TRUE(engine().HandleInterpreterCommand(command, &out)) << command << ": " << out;
        return out;
    }
    // Reads the expression-evaluation count from the statistics; a negative count means none was
    // found.
    long Evaluations() {
        const long count = nativescope_testing::ExpressionEvaluations(engine());
        EXPECT_GE(count, 0) << "no expression counts in statistics dump";
        return count;
    }
    // Objects the formatter script's summary or children provider has looked at.
    int ScriptTouched() { return std::atoi(Command("script print(len(kotlin_formatter.touched))").c_str()); }
    void ResetScriptTouched() { Command("script kotlin_formatter.touched.clear()"); }
};
StoppedFixture* KotlinMemory::shared = nullptr;

TEST_F(KotlinMemory, RowsShowTheObjectOnOneLine) {
    auto locals = Locals();
    const struct {
        const char* name;
        const char* type;
        const char* valuePrefix;
        uint32_t numChildren;
        VariableCategory category;
    } table[] = {
        {"sample", "com.example.Sample",
         "Sample(b=-2, flag=true, s=-300, i=123456, l=-9000000000, f=1.5, d=0.25, p=0x00000000deadbeef, "
         "v=0x0f0e0d0c0b0a09080706050403020100, name=\"sample\", point=Point(",
         13, VariableCategory::UserType},
        {"numbers", "kotlin.IntArray", "IntArray(size=10000) [0, 7, 14, 21, 28, 35, 42, 49, \xE2\x80\xA6]", 10000,
         VariableCategory::Array},
        {"things", "kotlin.Array", "Array(size=4) [Point(\xE2\x80\xA6), null, \"Hello\", Any@", 4,
         VariableCategory::Array},
        {"boxedChar", "kotlin.Char", "'K' 75", 1, VariableCategory::Primitive},
        {"boxedTrue", "kotlin.Boolean", "true", 1, VariableCategory::Primitive},
        {"k100", "kotlin.String", "\"Hello\"", 0, VariableCategory::String},
        {"k105", "com.example.Sample", "Sample(", 13, VariableCategory::UserType},
    };
    for (const auto& row : table) {
        ASSERT_EQ(locals.count(row.name), 1u) << row.name;
        const Variable& v = locals[row.name];
        EXPECT_EQ(v.type, row.type) << row.name;
        // rfind(prefix, 0) == 0 is a starts-with test.
        EXPECT_EQ(v.value.rfind(row.valuePrefix, 0), 0u) << row.name << ": " << v.value;
        // A shown value may run at most 3 bytes past the display limit.
        EXPECT_LE(v.value.size(), kMaxKotlinDisplayLength + 3) << row.name;
        EXPECT_EQ(v.numChildren, row.numChildren) << row.name;
        EXPECT_EQ(v.hasChildren, row.numChildren > 0) << row.name;
        EXPECT_EQ(v.category, row.category) << row.name;
        EXPECT_EQ(v.valueType, ValueType::Local) << row.name;
    }
    // The 200 references named at the top of the file plus five further locals.
    EXPECT_EQ(locals.size(), 205u);
}

TEST_F(KotlinMemory, FieldsElementsAndTheirIds) {
    auto locals = Locals();
    const std::string sample = locals["sample"].variableId;
    const auto fields = Listed(engine().GetVariableChildren(sample));
    ASSERT_EQ(Names(fields), (std::vector<std::string>{"b", "flag", "s", "i", "l", "f", "d", "p", "v", "name", "point",
                                                       "none", "boxed"}));
    const struct {
        size_t index;
        const char* type;
        const char* value;
        bool hasChildren;
    } table[] = {
        {0, "kotlin.Byte", "-2", false},          {1, "kotlin.Boolean", "true", false},
        {4, "kotlin.Long", "-9000000000", false}, {5, "kotlin.Float", "1.5", false},
        {9, "kotlin.String", "\"sample\"", false}, {10, "com.example.Point", "Point(x=3, y=-4, label=\"origin\")", true},
        {11, "kotlin.Any?", "null", false},       {12, "kotlin.Int", "42", true},
    };
    for (const auto& c : table) {
        const Variable& f = fields[c.index];
        EXPECT_EQ(f.type, c.type) << f.name;
        EXPECT_EQ(f.value, c.value) << f.name;
        EXPECT_EQ(f.hasChildren, c.hasChildren) << f.name;
        // A field's id is the object's id plus "C0." and the field index, so field 10 of sample is
        // sample + "C0.10".
        EXPECT_EQ(f.variableId, sample + "C0." + std::to_string(c.index));
    }
    EXPECT_EQ(fields[11].category, VariableCategory::NullPointer);

    // A nested object expands through its own id; a scalar and a null list nothing.
    const auto point = Listed(engine().GetVariableChildren(fields[10].variableId));
    ASSERT_EQ(Names(point), (std::vector<std::string>{"x", "y", "label"}));
    // A nested child appends ".0." and its index to its parent's id: label, child 2 of C0.10,
    // becomes C0.10.0.2.
    EXPECT_EQ(point[2].variableId, sample + "C0.10.0.2");
    EXPECT_EQ(point[2].value, "\"origin\"");
    EXPECT_TRUE(Listed(engine().GetVariableChildren(fields[0].variableId)).empty());
    EXPECT_TRUE(Listed(engine().GetVariableChildren(fields[11].variableId)).empty());
    // An index past the last field lists nothing rather than failing.
    EXPECT_TRUE(Listed(engine().GetVariableChildren(sample + "C0.99")).empty());

    // Element ranges of the IntArray, equal to slices of the full listing.
    const std::string numbers = locals["numbers"].variableId;
    const auto all = Listed(engine().GetVariableChildren(numbers));
    ASSERT_EQ(all.size(), 10000u);
    // Element i holds 7 * i, so element 9999 holds 69993.
    EXPECT_EQ(all[9999].value, "69993");
    // A range of 5 from 9998 is cut to the 2 elements that exist; a start at the size gives none.
    const auto tail = Listed(engine().GetVariableChildrenRange(numbers, 9998, 5));
    ASSERT_EQ(Names(tail), (std::vector<std::string>{"[9998]", "[9999]"}));
    EXPECT_EQ(tail[0].variableId, all[9998].variableId);
    EXPECT_EQ(tail[0].variableId, numbers + "C0.9998");
    EXPECT_EQ(tail[1].type, "kotlin.Int");
    EXPECT_TRUE(Listed(engine().GetVariableChildrenRange(numbers, 10000, 1)).empty());

    // An object array: decoded elements, a null, and an object that does not decode
    // (no extended info), which the general path shows and expands.
    const auto things = Listed(engine().GetVariableChildren(locals["things"].variableId));
    ASSERT_EQ(Names(things), (std::vector<std::string>{"[0]", "[1]", "[2]", "[3]"}));
    EXPECT_EQ(things[0].type, "com.example.Point");
    EXPECT_EQ(things[1].value, "null");
    EXPECT_EQ(things[2].type, "kotlin.String");
    EXPECT_EQ(things[3].type, "kotlin.Any");
    EXPECT_TRUE(things[3].hasChildren);
    EXPECT_EQ(Names(Listed(engine().GetVariableChildren(things[0].variableId))), (std::vector<std::string>{"x", "y", "label"}));
    // This element is expanded by the general path; its single child's name begins with "*".
    const auto opaque = Listed(engine().GetVariableChildren(things[3].variableId));
    ASSERT_EQ(opaque.size(), 1u);
    EXPECT_EQ(opaque[0].name.rfind("*", 0), 0u) << opaque[0].name;
}

TEST_F(KotlinMemory, DottedPathsThroughDecodedObjects) {
    const struct {
        const char* path;
        std::vector<std::string> names;
    } table[] = {
        {"sample.point", {"x", "y", "label"}},
        {"things.[0]", {"x", "y", "label"}},
        {"sample.boxed", {"value"}},
        {"sample.point.x", {}},
        {"sample.nope", {}},
        {"things.[9]", {}},
    };
    for (const auto& c : table) {
        // Each segment is a field name or a bracketed element index. A path ending at a scalar, at
        // an unknown field or at a missing index lists nothing, because ValueOr({}) turns a
        // failure into an empty list.
        EXPECT_EQ(Names(engine().GetChildVariablesByPath(kSelectedThread, kLocalsFrame, c.path).ValueOr({})), c.names) << c.path;
    }
}

TEST_F(KotlinMemory, NoEvaluationAndNoScriptForDecodedObjects) {
    // The script counter and evaluation count are taken before the calls, so any evaluation or
    // script use by them shows as a difference.
    ResetScriptTouched();
    const long before = Evaluations();
    // Clearing the cache makes both pages be built now, not served from earlier tests.
    engine().ClearFrameVariablesPageCache();
    const auto first = Paged(engine().GetVariablesPage(kSelectedThread, kLocalsFrame, 0, 50));
    const auto second = Paged(engine().GetVariablesPage(kSelectedThread, kLocalsFrame, 50, 50));
    ASSERT_EQ(first.variables.size(), 50u);
    ASSERT_EQ(second.variables.size(), 50u);
    auto locals = Locals();
    Listed(engine().GetVariableChildren(locals["sample"].variableId));
    Listed(engine().GetVariableChildrenRange(locals["numbers"].variableId, 100, 100));
    // The first three elements decode; the fourth (no extended info) is left to the script below.
    const auto things = Listed(engine().GetVariableChildrenRange(locals["things"].variableId, 0, 3));
    ASSERT_EQ(things.size(), 3u);
    Listed(engine().GetVariableChildren(things[0].variableId));
    Listed(engine().GetChildVariablesByPath(kSelectedThread, kLocalsFrame, "sample.point"));
    // Pages, expansions, ranges and paths over decoded objects evaluated no expression and never
    // reached the script.
    EXPECT_EQ(Evaluations(), before);
    EXPECT_EQ(ScriptTouched(), 0);

    // The general path still serves an object that does not decode, and the
    // switch hands every object back to it.
    Listed(engine().GetVariableChildren(locals["things"].variableId));
    EXPECT_GT(ScriptTouched(), 0);
    // With the switch at "0", this Locals call takes the general path and shows the script's
    // summary; it is unset again so later tests decode from memory.
    setenv("LLDB_KOTLIN_MEMORY_FIELDS", "0", 1);
    auto fallback = Locals();
    unsetenv("LLDB_KOTLIN_MEMORY_FIELDS");
    EXPECT_EQ(fallback["sample"].type, "com.example.Sample");
    EXPECT_EQ(fallback["sample"].value, "Sample()") << "the stand-in script's summary";
    EXPECT_EQ(fallback["k100"].value, "\"Hello\"");
}

TEST_F(KotlinMemory, ValuesAreReadFreshAtEveryCall) {
    auto locals = Locals();
    const std::string sample = locals["sample"].variableId;
    // Index 3 is field i, as the names listing above shows.
    const Variable i = Listed(engine().GetVariableChildren(sample))[3];
    ASSERT_EQ(i.name, "i");
    char address[32];
    std::snprintf(address, sizeof address, "0x%llx", static_cast<unsigned long long>(i.address));
    // Writes the 4-byte value 99 at the field's address; the next reads show it at the same stop,
    // so nothing cached hides it.
    Command(std::string("memory write -f d -s 4 ") + address + " 99");
    EXPECT_EQ(Listed(engine().GetVariableChildren(sample))[3].value, "99");
    EXPECT_NE(Locals()["sample"].value.find("i=99,"), std::string::npos);
    // Restores 123456, the value the row test expects, since tests share the stopped process.
    Command(std::string("memory write -f d -s 4 ") + address + " 123456");
    EXPECT_EQ(Listed(engine().GetVariableChildren(sample))[3].value, "123456");
}

// Without the formatter script objects of this runtime cannot be expanded by
// LLDB at all; decoded from memory they show the same.
TEST(KotlinMemoryWithoutScript, SameRowsAndChildren) {
    StoppedFixture bare;
    ASSERT_TRUE(bare.StopIn("stop_kotlin", false));
    auto locals = bare.Locals();
    EXPECT_EQ(locals["sample"].value.rfind("Sample(b=-2, flag=true, s=-300", 0), 0u) << locals["sample"].value;
    EXPECT_EQ(locals["k100"].value, "\"Hello\"");
    const auto point = Listed(bare.engine().GetChildVariablesByPath(kSelectedThread, kLocalsFrame, "sample.point"));
    EXPECT_EQ(Names(point), (std::vector<std::string>{"x", "y", "label"}));
}

}  // namespace

namespace {

// Class layouts are read once per stop: the same stop shares them, the next stop
// starts afresh (a type's memory may have changed while the debuggee ran).
TEST_F(KotlinMemory, ClassLayoutsLastOneStop) {
    lldb::SBProcess process = nativescope_testing::ProcessWithPid(shared->s.debuggee->pid());
    ASSERT_TRUE(process.IsValid());
    // The per-stop view's layout container; comparing these pointers tells whether two calls got
    // the same one.
    const auto first = KotlinMemoryViewForStop(process).layouts;
    Listed(engine().GetVariableChildren(Locals()["sample"].variableId));
    EXPECT_GT(first->size(), 0u) << "the page and the expansion filled it";
    // A second request at the same stop returns the very same container.
    EXPECT_EQ(KotlinMemoryViewForStop(process).layouts, first);
    ASSERT_TRUE(shared->StopIn("stop_kotlin", false));
    const auto next = KotlinMemoryViewForStop(process).layouts;
    // After a new stop, the container is a fresh, empty one, and decoding still works through it.
    EXPECT_NE(next, first);
    EXPECT_EQ(next->size(), 0u);
    EXPECT_EQ(Locals()["k105"].value.rfind("Sample(b=-2", 0), 0u);
}

}  // namespace
