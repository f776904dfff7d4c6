// Kotlin collections and Char fields of kotlin_native, the debuggee laid out like a
// real Kotlin/Native binary, shown as a Kotlin developer reads them: from memory
// alone, with the formatter stand-in's category enabled and disabled.
#include "expression_count.h"
#include "stopped_fixture.h"
#include "variable_rows.h"

using namespace lldb_debug;
using nativescope_testing::ExpressionEvaluations;
using nativescope_testing::Listed;
using nativescope_testing::Names;
using nativescope_testing::PathOf;
using nativescope_testing::StoppedFixture;
using nativescope_testing::Values;

namespace {

// Frame 0 is the innermost frame of the stopped thread, where the breakpoint's locals live.
constexpr int32_t kFrame = 0;
const std::string kEllipsis = "\xE2\x80\xA6";

// All tests and both parameter values share one debuggee, stopped once per suite, so each test
// only reads state and must leave the process where it found it.
class KotlinNativeCollections : public ::testing::TestWithParam<bool> {
public:
    static void SetUpTestSuite() {
        // The stop happens once for the whole suite, and TearDownTestSuite releases it; the On and
        // Off runs therefore read the very same memory.
        shared = nativescope_testing::StopKotlinNativeWithoutDefaults("breakpoint set -f kn_app.c -p \"kn-stop: objects\"");
    }
    static void TearDownTestSuite() { nativescope_testing::ReleaseKotlinNativeStop(shared); }
    // The parameter says whether the formatter stand-in's category is on.
    void SetUp() override {
        std::string out;
        // For true this builds "type category enable Kotlin", and for false "type category disable
        // Kotlin", so the same expectations are checked with and without that category.
        const std::string command = std::string("type category ") + (GetParam() ? "enable" : "disable") + " Kotlin";
        ASSERT_TRUE(engine().HandleInterpreterCommand(command, &out)) << out;
        // Rows cached under the previous category state would otherwise be served again, hiding
        // any difference the switch makes.
        engine().ClearFrameVariablesPageCache();
        // TearDown compares against this count, so every test here must finish without a single
        // expression evaluated in the debuggee, whichever way the category is set.
        before = ExpressionEvaluations(engine());
        ASSERT_GE(before, 0);
    }
    void TearDown() override { EXPECT_EQ(ExpressionEvaluations(engine()), before) << "no evaluation at all"; }
    static StoppedFixture* shared;
    DebugEngine& engine() { return shared->engine(); }
    // Listed turns the engine's result into the plain row list, so a failed call shows up as
    // missing rows in the comparisons.
    std::vector<Variable> Children(const Variable& v) { return Listed(engine().GetVariableChildren(v.variableId)); }
    // Resolves a dotted path from the frame's locals; ValueOr({}) folds a failed lookup into an
    // empty list, so the path table can expect {} both for a leaf and for a path that does not
    // resolve.
    std::vector<Variable> ByPath(const char* path) {
        return engine().GetChildVariablesByPath(kSelectedThread, kFrame, path).ValueOr({});
    }
    long before = 0;
};
StoppedFixture* KotlinNativeCollections::shared = nullptr;

TEST_P(KotlinNativeCollections, RowsShowTheContentsAndTheSize) {
    auto locals = shared->Locals(kFrame);
    const struct {
        const char* name;
        const char* type;
        const char* value;
        uint32_t children;  // the contents and [raw]
    } table[] = {
        {"list", "kotlin.collections.ArrayList (size=3)", "[alpha, beta, gamma]", 4},
        {"map", "kotlin.collections.HashMap (size=3)", "{one=1, two=2, three=3}", 4},
        {"set", "kotlin.collections.HashSet (size=2)", "[red, blue]", 3},
        {"deque", "kotlin.collections.ArrayDeque (size=3)", "[4, 5, 6]", 4},
        {"nested", "kotlin.collections.ArrayList (size=2)", "[[a, b], []]", 3},
        {"groups", "kotlin.collections.HashMap (size=1)", "{evens=[2, 4]}", 2},
        {"glyphs", "com.example.app.Glyphs",
         "Glyphs(initial='\\xe9' 233, terminator='\\x00' 0, count=-12, charCount=3, lastChar='z' 122)", 5},
    };
    // Each collection announces its elements plus one [raw] row: the list with 3 elements
    // announces 4, and groups with one entry announces 2; glyphs is a plain object and announces
    // its 5 fields.
    for (const auto& row : table) {
        ASSERT_EQ(locals.count(row.name), 1u) << row.name;
        const Variable& v = locals[row.name];
        EXPECT_EQ(v.type, row.type) << row.name;
        EXPECT_EQ(v.value, row.value) << row.name;
        EXPECT_EQ(v.numChildren, row.children) << row.name;
        EXPECT_TRUE(v.hasChildren) << row.name;
    }
    EXPECT_EQ(locals["map"].category, VariableCategory::Map);
    EXPECT_EQ(locals["set"].category, VariableCategory::Set);
}

TEST_P(KotlinNativeCollections, ChildrenAreElementsEntriesAndRawFields) {
    auto locals = shared->Locals(kFrame);
    const auto list = Children(locals["list"]);
    ASSERT_EQ(Names(list), (std::vector<std::string>{"[0]", "[1]", "[2]", "[raw]"}));
    EXPECT_EQ(Values(list), (std::vector<std::string>{"\"alpha\"", "\"beta\"", "\"gamma\"",
                                                      "ArrayList(modCount=3, backing=Array(size=10), length=3, "
                                                      "isReadOnly=false)"}));
    EXPECT_EQ(list[0].type, "kotlin.String");
    // A child's path is its index under the parent, so [2] of the list is path {2}.
    EXPECT_EQ(PathOf(list[2].variableId), (std::vector<int32_t>{2}));
    // [raw] sits at path index 2147483647, the largest int32, so it cannot collide with any
    // element index.
    EXPECT_EQ(PathOf(list[3].variableId), (std::vector<int32_t>{2147483647}));
    const auto raw = Children(list[3]);
    ASSERT_EQ(Names(raw), (std::vector<std::string>{"modCount", "backing", "length", "isReadOnly"}));
    // The raw view shows all 10 slots of the backing array even though length is 3, unlike the
    // element rows above it.
    EXPECT_EQ(Children(raw[1]).size(), 10u) << "the backing array with its spare capacity";

    const auto map = Children(locals["map"]);
    ASSERT_EQ(Names(map), (std::vector<std::string>{"[0]", "[1]", "[2]", "[raw]"}));
    // The [raw] row's value is compared with itself, so only the three entry summaries are pinned
    // down here.
    EXPECT_EQ(Values(map), (std::vector<std::string>{"one=1", "two=2", "three=3", map[3].value}));
    EXPECT_EQ(map[1].type, "kotlin.collections.Map.Entry");
    EXPECT_EQ(map[1].numChildren, 2u);
    const auto entry = Children(map[1]);
    ASSERT_EQ(Names(entry), (std::vector<std::string>{"key", "value"}));
    EXPECT_EQ(Values(entry), (std::vector<std::string>{"\"two\"", "2"}));
    EXPECT_EQ(entry[1].type, "kotlin.Int");
    EXPECT_EQ(Names(Children(entry[1])), (std::vector<std::string>{"value"})) << "a boxed Int expands as anywhere";
    // The map's raw view lists 13 fields, far more than the three entries shown above it.
    EXPECT_EQ(Children(map[3]).size(), 13u);

    // A removed slot is skipped; a set's elements are its backing map's keys.
    EXPECT_EQ(Values(Children(locals["set"])),
              (std::vector<std::string>{"\"red\"", "\"blue\"", "HashSet(backing={red=null, blue=null})"}));
    // The deque's elements run from head around the end of elementData.
    const auto deque = Children(locals["deque"]);
    // The first three rows must come out in logical order 4, 5, 6 even though the storage wraps
    // around.
    EXPECT_EQ(Values(deque), (std::vector<std::string>{"4", "5", "6", deque[3].value}));

    // Collections inside collections open as collections.
    const auto nested = Children(locals["nested"]);
    ASSERT_EQ(nested.size(), 3u);
    EXPECT_EQ(nested[0].value, "[a, b]");
    EXPECT_EQ(nested[0].type, "kotlin.collections.ArrayList (size=2)");
    // Children is called twice, once for the values and once to take the nested list's own [raw]
    // value, which is not fixed by this test.
    EXPECT_EQ(Values(Children(nested[0])), (std::vector<std::string>{"\"a\"", "\"b\"", Children(nested[0])[2].value}));
    // nested has two elements and announces 3 children; its second element is empty, so only [raw]
    // remains.
    EXPECT_EQ(Names(Children(nested[1])), (std::vector<std::string>{"[raw]"})) << "an empty list keeps its raw fields";
    // groups, then entry [0], then that entry's value at [1], which is the list [2, 4].
    const auto evens = Children(Children(Children(locals["groups"])[0])[1]);
    EXPECT_EQ(Names(evens), (std::vector<std::string>{"[0]", "[1]", "[raw]"}));
    EXPECT_EQ(evens[1].value, "4");

    // Char and Short fields by their getters; lastChar has none and goes by its name.
    const auto glyphs = Children(locals["glyphs"]);
    ASSERT_EQ(glyphs.size(), 5u);
    // count and charCount are Short fields, while the Char fields show the character followed by
    // its code, as in 'z' 122.
    const char* types[] = {"kotlin.Char", "kotlin.Char", "kotlin.Short", "kotlin.Short", "kotlin.Char"};
    const char* values[] = {"'\\xe9' 233", "'\\x00' 0", "-12", "3", "'z' 122"};
    for (size_t i = 0; i < glyphs.size(); ++i) {
        EXPECT_EQ(glyphs[i].type, types[i]) << glyphs[i].name;
        EXPECT_EQ(glyphs[i].value, values[i]) << glyphs[i].name;
    }
}

TEST_P(KotlinNativeCollections, RangesAndDottedPathsReachEveryChild) {
    auto locals = shared->Locals(kFrame);
    // Asking for 5 rows from index 2 of a map with 4 children returns only the 2 that exist, [2]
    // and [raw], so a range is cut off at the end.
    const auto tail = Listed(engine().GetVariableChildrenRange(locals["map"].variableId, 2, 5));
    ASSERT_EQ(Names(tail), (std::vector<std::string>{"[2]", "[raw]"}));
    EXPECT_EQ(tail[0].value, "three=3");
    EXPECT_EQ(Names(Listed(engine().GetVariableChildrenRange(locals["list"].variableId, 1, 1))),
              (std::vector<std::string>{"[1]"}));
    const struct {
        const char* path;
        std::vector<std::string> names;
    } table[] = {
        {"map.[1]", {"key", "value"}},
        {"map.[1].value", {"value"}},
        {"map.[raw].keysArray", {"[0]", "[1]", "[2]", "[3]", "[4]", "[5]", "[6]", "[7]"}},
        {"list.[raw]", {"modCount", "backing", "length", "isReadOnly"}},
        {"nested.[0]", {"[0]", "[1]", "[raw]"}},
        {"groups.[0].value", {"[0]", "[1]", "[raw]"}},
        {"set.[1]", {}},   // a string
        {"list.[3]", {}},  // beyond the size: backing slots are no elements
        {"map.[0].other", {}},
    };
    // Each path goes through ByPath, so a path that fails to resolve and a leaf both compare equal
    // to an empty name list.
    for (const auto& c : table) EXPECT_EQ(Names(ByPath(c.path)), c.names) << c.path;
}

// Each test runs twice, with suffixes On and Off taken from the parameter.
INSTANTIATE_TEST_SUITE_P(KotlinNativeFormatter, KotlinNativeCollections, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "On" : "Off"; });

// A list that grows between two stops: the same ids read the new contents, and
// [raw] keeps naming the raw fields.
TEST(KotlinNativeCollectionsAcrossStops, IdsReadFreshContentsAtEveryStop) {
    // This test owns its own debuggee because it moves the process on to a second stop, which the
    // shared suite fixture must not do.
    StoppedFixture fixture("kotlin_native", "kotlin_native_formatter.py");
    ASSERT_TRUE(fixture.StopAt("breakpoint set -f kn_app.c -p \"kn-stop: list-two\""));
    DebugEngine& engine = fixture.engine();
    auto locals = fixture.Locals(kFrame);
    const Variable growing = locals["growing"];
    EXPECT_EQ(growing.value, "[alpha, beta]");
    const auto before = Listed(engine.GetVariableChildren(growing.variableId));
    ASSERT_EQ(Names(before), (std::vector<std::string>{"[0]", "[1]", "[raw]"}));
    // The [raw] id is kept so that it can be asked for again after the process has moved on.
    const std::string rawId = before[2].variableId;

    // The same fixture stops again further on; the ids taken at the first stop are reused below
    // without asking the frame for them again.
    ASSERT_TRUE(fixture.StopAt("breakpoint set -f kn_app.c -p \"kn-stop: list-three\"", false));
    EXPECT_EQ(fixture.Locals(kFrame)["growing"].value, "[alpha, beta, gamma]");
    // The id from the first stop now lists three elements, so children are read again at each stop
    // and not kept from the earlier one.
    const auto after = Listed(engine.GetVariableChildren(growing.variableId));
    EXPECT_EQ(Names(after), (std::vector<std::string>{"[0]", "[1]", "[2]", "[raw]"}));
    const auto raw = Listed(engine.GetVariableChildren(rawId));
    ASSERT_EQ(raw.size(), 4u);
    EXPECT_EQ(raw[2].name, "length");
    // The length field read through the old [raw] id is now 3, the new size.
    EXPECT_EQ(raw[2].value, "3");
}

}  // namespace
