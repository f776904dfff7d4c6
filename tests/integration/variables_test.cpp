// Variables, children, evaluation, memory and registers against a debuggee that
// lays Kotlin/Native objects out in memory, with a stand-in formatter script.
#include <cstdlib>
#include <map>

#include "stopped_fixture.h"
#include "variables/variable_ids.h"
#include "variable_rows.h"

using namespace lldb_debug;
using nativescope_testing::AttachedEngine;
using nativescope_testing::Listed;
using nativescope_testing::Names;
using nativescope_testing::Paged;
using nativescope_testing::StoppedFixture;
using nativescope_testing::kLocalsFrame;

namespace {

// One stopped debuggee shared by the tests of this file (attaching is the slow part).
class Variables : public ::testing::Test {
public:
    // Runs once before the suite's first test. A failed stop is only recorded with ADD_FAILURE, so
    // `shared` still points at a live fixture that teardown deletes, and the tests then fail on
    // their own checks.
    static void SetUpTestSuite() {
        shared = new StoppedFixture;
        if (!shared->StopIn("stop_here")) ADD_FAILURE() << "could not stop in stop_here";
    }
    // Runs after the suite's last test. Resetting the pointer to null leaves no dangling fixture
    // behind for a suite that sets up later.
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    // Created in SetUpTestSuite and deleted in TearDownTestSuite. Evaluation and MachineViews are
    // separate suites to gtest, so each of the three suites sets up and stops its own fixture
    // once.
    static StoppedFixture* shared;
};
StoppedFixture* Variables::shared = nullptr;
using Evaluation = Variables;
using MachineViews = Variables;

// Precondition: SetUpTestSuite has run for the current suite, because `shared` is null outside a
// suite.
StoppedFixture& Stopped() { return *Variables::shared; }

// Each local is looked up by name. The two names checked first must be kept out of the listing.
// Then every row of the table is checked for type, value, children, category, value kind and an id
// that starts with thread 0 and frame 1.
TEST_F(Variables, KotlinObjectsShowRuntimeClassAndKotlinValues) {
    auto locals = Stopped().Locals();
    // An empty listing would make every row below fail, so the test stops here instead.
    ASSERT_FALSE(locals.empty());
    EXPECT_EQ(locals.count("$hidden"), 0u);
    EXPECT_EQ(locals.count("_this"), 0u);
    struct Row {
        const char* name;
        const char* type;
        const char* value;  // nullptr: not checked
        bool hasChildren;
        VariableCategory category;
    };
    // `mystery` has no expected value because its text carries an address that differs between
    // runs; only its prefix is checked after the loop.
    const Row table[] = {
        {"point", "com.example.Point", "Point(x=3, y=-4, label=\"origin\")", true, VariableCategory::UserType},
        {"list", "kotlin.collections.ArrayList", "ArrayList(size=3, first=42)", true, VariableCategory::Array},
        {"emptyList", "kotlin.collections.EmptyList", "EmptyList()", false, VariableCategory::List},
        // A boxed scalar is an object: its row shows the value and it expands to its field.
        {"boxedInt", "kotlin.Int", "42", true, VariableCategory::Primitive},
        {"any", "kotlin.Any", "Any()", true, VariableCategory::Other},
        // Its header leads to no type info: nothing runs in the app for it, and it opens to nothing.
        {"mystery", "ObjHeader *", nullptr, false, VariableCategory::Other},
        {"hello", "kotlin.String", "\"Hello\"", false, VariableCategory::String},
        {"greeting", "kotlin.String", "\"Grüß 😀\"", false, VariableCategory::String},
        {"legacy", "kotlin.String", "\"Legacy\"", false, VariableCategory::String},
        {"nothing", "ObjHeader *", "null", false, VariableCategory::NullPointer},
        {"flag", "bool", "true", false, VariableCategory::Primitive},
        {"unsignedByte", "unsigned char", "'A'", false, VariableCategory::Primitive},
        {"myChar", "int16_t", "'a' 97", false, VariableCategory::Other},
    };
    // The ASSERT on count stops the test before a missing name would be read with operator[].
    for (const Row& row : table) {
        ASSERT_EQ(locals.count(row.name), 1u) << row.name;
        const Variable& v = locals[row.name];
        EXPECT_EQ(v.type, row.type) << row.name;
        if (row.value != nullptr) {
            EXPECT_EQ(v.value, row.value) << row.name;
        }
        EXPECT_EQ(v.hasChildren, row.hasChildren) << row.name;
        EXPECT_EQ(v.category, row.category) << row.name;
        EXPECT_EQ(v.valueType, ValueType::Local) << row.name;
        // rfind with position 0 can only match at the start, so this is a starts-with test.
        EXPECT_EQ(v.variableId.rfind("T0F1V", 0), 0u) << v.variableId;
    }
    // Only the fixed start is compared; the hexadecimal address after it changes from run to run.
    EXPECT_EQ(locals["mystery"].value.rfind("<invalid reference 0x", 0), 0u) << locals["mystery"].value;
}

// Each page must be a slice of the full filtered list, whatever the offset and count, and a cached
// page must match a freshly filtered one.
TEST_F(Variables, PagesSliceTheFilteredListAndReuseIt) {
    DebugEngine& engine = Stopped().engine();
    // A count of 1000 covers the whole list, since the next line requires every filtered row to be
    // on this page.
    const auto all = Paged(engine.GetVariablesPage(kSelectedThread, kLocalsFrame, 0, 1000));
    ASSERT_GT(all.totalFiltered, 12);
    ASSERT_EQ(static_cast<int32_t>(all.variables.size()), all.totalFiltered);
    // Worked cases: {5,3} gives rows 5 to 7. {-3,2} clamps the offset to 0 and gives rows 0 and 1.
    // {1, INT32_MAX} does not wrap and gives every row after row 0. An offset equal to the total,
    // or a count of 0, gives an empty page.
    const struct {
        int32_t offset, count;
        int32_t first;  // index into the full list, -1: empty page
        int32_t size;
    } table[] = {
        {5, 3, 5, 3}, {-3, 2, 0, 2}, {1, 2147483647, 1, all.totalFiltered - 1}, {all.totalFiltered, 5, -1, 0},
        {0, 0, -1, 0},
    };
    for (const auto& c : table) {
        // Clearing the cache makes each case filter afresh rather than slicing a list that the
        // previous case left behind.
        engine.ClearFrameVariablesPageCache();
        const auto page = Paged(engine.GetVariablesPage(kSelectedThread, kLocalsFrame, c.offset, c.count));
        EXPECT_EQ(page.totalFiltered, all.totalFiltered);
        ASSERT_EQ(static_cast<int32_t>(page.variables.size()), c.size) << c.offset << "," << c.count;
        // Rows are matched by id, so a page holding the right number of wrong rows still fails.
        for (int32_t i = 0; i < c.size; ++i) EXPECT_EQ(page.variables[i].variableId, all.variables[c.first + i].variableId);
    }
    // A cache hit gives the same page as a fresh filtering.
    const auto again = Paged(engine.GetVariablesPage(kSelectedThread, kLocalsFrame, 2, 4));
    // The first request of the pair may be served from the cache. After clearing, the second one
    // must filter again and still give the same names.
    engine.ClearFrameVariablesPageCache();
    const auto fresh = Paged(engine.GetVariablesPage(kSelectedThread, kLocalsFrame, 2, 4));
    EXPECT_EQ(Names(again.variables), Names(fresh.variables));
    // A frame that does not exist fails with its number in the reason instead of returning an
    // empty page.
    EXPECT_EQ(engine.GetVariablesPage(kSelectedThread, 99, 0, 10).reason(), "no frame 99");
}

// An object with fields expands to those fields. An object with none expands to itself,
// dereferenced, as its only child.
TEST_F(Variables, ObjectExpansionListsFieldsOrTheObjectItself) {
    auto locals = Stopped().Locals();
    DebugEngine& engine = Stopped().engine();
    const auto fields = Listed(engine.GetVariableChildren(locals["point"].variableId));
    ASSERT_EQ(Names(fields), (std::vector<std::string>{"x", "y", "label"}));
    const std::string base = locals["point"].variableId;
    // A child id is the parent id plus "C0." and the child's index, so `label`, the third field,
    // gets base + "C0.2".
    for (size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i].variableId, base + "C0." + std::to_string(i));
    EXPECT_EQ(fields[0].value, "3");
    EXPECT_EQ(fields[1].value, "-4");
    EXPECT_EQ(fields[2].type, "kotlin.String");
    EXPECT_EQ(fields[2].value, "\"origin\"");
    // A string field is shown as a quoted leaf and does not expand.
    EXPECT_FALSE(fields[2].hasChildren);

    // A nested object: list.first is a boxed Int, expanded through its own id.
    const auto listFields = Listed(engine.GetVariableChildren(locals["list"].variableId));
    ASSERT_EQ(Names(listFields), (std::vector<std::string>{"size", "first"}));
    EXPECT_EQ(listFields[1].type, "kotlin.Int");
    // Expanding a child through its own id reaches one level further down: list, then first, then
    // value.
    EXPECT_EQ(Names(Listed(engine.GetVariableChildren(listFields[1].variableId))), (std::vector<std::string>{"value"}));

    const auto self = Listed(engine.GetVariableChildren(locals["any"].variableId));
    ASSERT_EQ(self.size(), 1u);
    EXPECT_EQ(self[0].name, "**any") << "LLDB names the dereferenced object *any";
    // The single self-child has id base + "C0", with no field index after it.
    EXPECT_EQ(self[0].variableId, locals["any"].variableId + "C0");

    // The id parses but names no variable. Listed still requires success, so the outcome must
    // succeed with no rows rather than fail.
    EXPECT_TRUE(Listed(engine.GetVariableChildren("T0F1V999")).empty()) << "no variable there: nothing to list";
}

// An id that names nothing at this stop, and a path that names no value, say why.
TEST_F(Variables, ChildrenOfWhatIsNotThereSayWhy) {
    // The table's initializer makes every call before any check runs. Each case pairs a malformed
    // id, a missing thread or frame, a bad dotted path or an engine with no process with its exact
    // reason.
    DebugEngine& engine = Stopped().engine();
    const struct {
        Outcome<std::vector<Variable>> listing;
        const char* reason;
    } table[] = {
        {engine.GetVariableChildren("garbage"), "variable id does not start with a thread (T)"},
        {engine.GetVariableChildren("T0F1V2#9:00"), "variable id's root name is cut short"},
        {engine.GetVariableChildren("T42F0V0"), "no thread T42 for the variable id"},
        {engine.GetVariableChildrenRange("T0F99V0", 0, 5), "no frame 99"},
        {engine.GetChildVariablesByPath(kSelectedThread, kLocalsFrame, "point.nope"),
         "\"point.nope\" names no child of \"point\""},
        {engine.GetChildVariablesByPath(kSelectedThread, kLocalsFrame, "nothing_by_this_name"),
         "no variable \"nothing_by_this_name\" in scope"},
        {engine.GetChildVariablesByPath(kSelectedThread, kLocalsFrame, " . "), "no name in the path"},
        {engine.GetChildVariablesByPath(kSelectedThread, 99, "point"), "no frame 99"},
        {DebugEngine().GetVariableChildren("T0F0V0"), "no process"},
    };
    // Reasons are compared as whole strings, so any change in wording must be made here too.
    for (const auto& c : table) EXPECT_EQ(c.listing.reason(), c.reason);
}

TEST_F(Variables, ChildIdOfThreadZeroFollowsTheSelectedThread) {
    // The worker thread is selected but is not at position 0: a page with T0 lists
    // its frame, so the ids it hands out must lead back to the same frame.
    auto locals = Stopped().Locals();
    // Although the worker thread is selected, the id still starts with thread position 0 and frame
    // 1.
    const std::string id = locals["point"].variableId;
    ASSERT_EQ(id.rfind("T0F1", 0), 0u);
    // Point's three fields come back only if T0 resolves to the same selected thread that the
    // listing used.
    EXPECT_EQ(Listed(Stopped().engine().GetVariableChildren(id)).size(), 3u);
}

TEST_F(Variables, RootNameRebindsAMovedVariable) {
    auto locals = Stopped().Locals();
    const Outcome<VariableIdParts> parts = ParseVariableId(locals["point"].variableId);
    ASSERT_TRUE(parts) << parts.reason();
    const uint32_t v = parts->variable;
    // The variable index is deliberately off by one, but the root name "point" still leads to
    // point's fields: the name wins over the index.
    const std::string moved = MakeVariableId(0, kLocalsFrame, static_cast<int32_t>(v + 1), {}, "point");
    EXPECT_EQ(Names(Listed(Stopped().engine().GetVariableChildren(moved))), (std::vector<std::string>{"x", "y", "label"}));
    // Without a root name, only the index is used, and it leads to some other variable.
    const std::string unnamed = MakeVariableId(0, kLocalsFrame, static_cast<int32_t>(v + 1), {}, "");
    EXPECT_NE(Names(Listed(Stopped().engine().GetVariableChildren(unnamed))), (std::vector<std::string>{"x", "y", "label"}));
}

// Each child range must equal the matching slice of the full child list, with out-of-range
// requests clipped or empty.
TEST_F(Variables, RangesEqualSlicesOfTheFullList) {
    auto locals = Stopped().Locals();
    DebugEngine& engine = Stopped().engine();
    const std::string big = locals["big"].variableId;
    const auto all = Listed(engine.GetVariableChildren(big));
    // `big` has 10000 children, and each child's value equals its index, for example all[9999] is
    // "9999".
    ASSERT_EQ(all.size(), 10000u);
    EXPECT_EQ(all[9999].value, "9999");
    const struct {
        int32_t start, count;
        size_t first, size;
    } table[] = {{9900, 100, 9900, 100}, {0, 100, 0, 100}, {9998, 5, 9998, 2}, {10000, 1, 0, 0},
                 {-1, 5, 0, 0},          {5, 0, 0, 0},     {2147483647, 2147483647, 0, 0}};
    // {9998,5} is clipped to the 2 rows that remain. A start at 10000, a negative start, a count
    // of 0 and an INT32_MAX start with an INT32_MAX count all give no rows. A negative start here
    // gives nothing, unlike a page offset, which is clamped.
    for (const auto& c : table) {
        const auto range = Listed(engine.GetVariableChildrenRange(big, c.start, c.count));
        ASSERT_EQ(range.size(), c.size) << c.start << "," << c.count;
        for (size_t i = 0; i < c.size; ++i) {
            EXPECT_EQ(range[i].variableId, all[c.first + i].variableId);
            EXPECT_EQ(range[i].value, all[c.first + i].value);
        }
    }
    // A range starting at 2 with count 2 on point's 3 fields gives only the third, `label`.
    EXPECT_EQ(Names(Listed(engine.GetVariableChildrenRange(locals["point"].variableId, 2, 2))),
              (std::vector<std::string>{"label"}));
    // An object that expands to itself gives that single child, however large the range.
    EXPECT_EQ(Names(Listed(engine.GetVariableChildrenRange(locals["any"].variableId, 0, 5))),
              (std::vector<std::string>{"**any"}));
}

// A dotted path is resolved one name at a time from a local, and the children of its last name are
// listed.
TEST_F(Variables, ChildrenByDottedPath) {
    DebugEngine& engine = Stopped().engine();
    EXPECT_EQ(Names(Listed(engine.GetChildVariablesByPath(kSelectedThread, kLocalsFrame, "point"))),
              (std::vector<std::string>{"x", "y", "label"}));
    // Leading spaces and an empty first segment are skipped, so " .list.first" resolves like
    // "list.first".
    EXPECT_EQ(Names(Listed(engine.GetChildVariablesByPath(kSelectedThread, kLocalsFrame, " .list.first"))),
              (std::vector<std::string>{"value"}));
    EXPECT_FALSE(engine.GetChildVariablesByPath(kSelectedThread, kLocalsFrame, "point.nope"));
    // An empty path names nothing and must fail.
    EXPECT_FALSE(engine.GetChildVariablesByPath(kSelectedThread, kLocalsFrame, ""));
}

TEST_F(Variables, AFrameWithOverAThousandLocals) {
    // This fixture is local to the test and stops in a different function, so the shared fixture
    // is left as it was; it is destroyed when the test ends.
    StoppedFixture many;
    ASSERT_TRUE(many.StopIn("stop_many"));
    // An offset of 1000 with a count of 50 reaches past the first thousand rows of the 1100
    // listed.
    const auto page = Paged(many.engine().GetVariablesPage(kSelectedThread, kLocalsFrame, 1000, 50));
    EXPECT_EQ(page.totalFiltered, 1100);
    ASSERT_EQ(page.variables.size(), 50u);
    EXPECT_EQ(page.variables[0].name, "v1100");
    EXPECT_EQ(page.variables[0].value, "1100");
}

// Each case sets one environment switch, reads the locals while capturing stderr, then unsets it.
// The type that `point` and `list` get, and an expected log fragment, are then checked.
TEST_F(Variables, SwitchesChangeTypeResolutionAndLogIt) {
    const struct {
        const char* name;
        const char* value;
        const char* type;      // of the local `point`
        const char* logLine;   // expected on standard error, "" for none
    } table[] = {
        {"LLDB_KOTLIN_RUNTIME_TYPE", "0", "ObjHeader *", ""},
        {"LLDB_KOTLIN_MEMORY_FQCN", "0", "com.example.Point", ""},  // then Konan_DebugGetTypeName names it
        {"LLDB_DEBUG_KOTLIN_TYPE_RESOLVE", "1", "com.example.Point", "  -> chosen=com.example.Point ("},
        {"LLDB_DEBUG_SBVALUE_TO_VAR_TIMING", "1", "com.example.Point",
         "kotlinRuntimePath=memory_fqcn_direct_typeinfo"},
    };
    for (const auto& c : table) {
        // The final 1 overwrites any value already in the environment.
        setenv(c.name, c.value, 1);
        testing::internal::CaptureStderr();
        auto locals = Stopped().Locals();
        const std::string err = testing::internal::GetCapturedStderr();
        // Unsetting right after the read keeps the switch away from later cases and tests.
        unsetenv(c.name);
        EXPECT_EQ(locals["point"].type, c.type) << c.name;
        // With runtime types switched off, `list` also shows the raw header type. Otherwise it
        // shows its Kotlin class.
        EXPECT_EQ(locals["list"].type, std::string(c.type) == "ObjHeader *" ? "ObjHeader *" : "kotlin.collections.ArrayList")
            << c.name;
        // An empty logLine means no log is expected, and stderr is not checked.
        if (c.logLine[0] != '\0') {
            // Only the first 2000 characters of stderr go into the failure message.
            EXPECT_NE(err.find(c.logLine), std::string::npos) << c.name << "\n" << err.substr(0, 2000);
        }
    }
}

// A constant expression gives a const result named with a leading '$'. A local gives the same
// Kotlin type as in the listing. An unknown name, a missing frame and an engine with no process
// each fail with a reason.
TEST_F(Evaluation, ResultsAndErrors) {
    DebugEngine& engine = Stopped().engine();
    const Outcome<Variable> two = engine.Evaluate(kSelectedThread, kLocalsFrame, "1+1");
    ASSERT_TRUE(two) << two.reason();
    EXPECT_EQ(two->value, "2");
    EXPECT_EQ(two->valueType, ValueType::ConstResult);
    EXPECT_EQ(two->name.rfind("$", 0), 0u) << two->name;
    const Outcome<Variable> x = engine.Evaluate(kSelectedThread, kLocalsFrame, "point");
    ASSERT_TRUE(x) << x.reason();
    EXPECT_EQ(x->type, "com.example.Point");
    const Outcome<Variable> bad = engine.Evaluate(kSelectedThread, kLocalsFrame, "no_such_identifier");
    EXPECT_FALSE(bad);
    EXPECT_NE(bad.reason().find("no_such_identifier"), std::string::npos) << bad.reason();
    // This wording differs from the "no frame N" that listings use.
    EXPECT_EQ(engine.Evaluate(kSelectedThread, 999, "1").reason(), "invalid frame");
    EXPECT_EQ(DebugEngine().Evaluate(kSelectedThread, 0, "1").reason(), "no process");
}

TEST_F(MachineViews, MemoryAndRegisters) {
    auto locals = Stopped().Locals();
    DebugEngine& engine = Stopped().engine();
    // The cast makes the object's address come back as numeric text. strtoull with base 0 accepts
    // either decimal or 0x-prefixed hex.
    const Outcome<Variable> address = engine.Evaluate(kSelectedThread, kLocalsFrame, "(unsigned long)point");
    ASSERT_TRUE(address) << address.reason();
    uint64_t point = std::strtoull(address->value.c_str(), nullptr, 0);
    ASSERT_NE(point, 0u);
    // The 8 bytes at offset 8 hold x and y as little-endian 32-bit ints. Here -4 is 0xFFFFFFFC, so
    // it is stored as FC FF FF FF.
    const Outcome<MemoryBlock> block = engine.ReadMemory(point + 8, 8);
    ASSERT_TRUE(block) << block.reason();
    ASSERT_EQ(block->bytesRead, 8u) << block->shortfall;
    EXPECT_EQ(block->data, (std::vector<uint8_t>{3, 0, 0, 0, 0xFC, 0xFF, 0xFF, 0xFF}));  // x = 3, y = -4
    EXPECT_TRUE(block->shortfall.empty());
    // Reading from address 0 fails, and the reason must not be empty.
    EXPECT_FALSE(engine.ReadMemory(0, 16).reason().empty()) << "nothing readable there, and LLDB says why";
    // A zero-length read succeeds with no data.
    const Outcome<MemoryBlock> none = engine.ReadMemory(point, 0);
    ASSERT_TRUE(none) << none.reason();
    EXPECT_TRUE(none->data.empty());
    // A 2^40-byte request is refused with a reason that contains "exceeds".
    const Outcome<MemoryBlock> huge = engine.ReadMemory(point, 1ull << 40);
    EXPECT_NE(huge.reason().find("exceeds"), std::string::npos) << huge.reason();
    EXPECT_EQ(DebugEngine().ReadMemory(1, 1).reason(), "no process");

    const auto sets = engine.GetRegisterSets(ThreadPosition(0), 0);
    ASSERT_FALSE(sets.empty());
    bool sawPc = false;
    // Every register carries the name of the set it was listed in.
    for (const Register& r : sets[0].registers) {
        EXPECT_EQ(r.setName, sets[0].name);
        // rip is the x86-64 program counter, so it must have a value and be 8 bytes wide.
        if (r.name == "rip") sawPc = !r.value.empty() && r.byteSize == 8;
    }
    EXPECT_TRUE(sawPc);
    // A frame or thread that does not exist gives an empty list of sets, not an error.
    EXPECT_TRUE(engine.GetRegisterSets(ThreadPosition(0), 999).empty());
    EXPECT_TRUE(engine.GetRegisterSets(ThreadPosition(99), 0).empty());
}

}  // namespace
