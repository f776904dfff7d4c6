// References the decoder cannot trust, strings of every form, and a release build,
// against the Kotlin/Native-shaped debuggee with its formatter stand-in loaded:
// every row says what it is, announces exactly the children it lists, and nothing
// is evaluated in the app for any of them.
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

constexpr int32_t kFrame = 0;

// A row's children, asked in full and by range, are exactly the ones it announced.
void ExpectAnnouncedChildren(DebugEngine& engine, const Variable& v) {
    const auto children = Listed(engine.GetVariableChildren(v.variableId));
    EXPECT_EQ(children.size(), v.numChildren) << v.name;
    EXPECT_EQ(v.hasChildren, v.numChildren > 0) << v.name;
    EXPECT_LT(v.numChildren, 0x80000000u) << v.name << ": a Java int must not turn negative";
}

// One debuggee per suite, stopped by the breakpoint command kStop.
template <const char* kFixture, const char* kStop>
class KotlinNativeStop : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        shared = new StoppedFixture(kFixture, "kotlin_native_formatter.py");
        if (!shared->StopAt(kStop)) ADD_FAILURE() << "could not stop: " << kStop;
    }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    static StoppedFixture* shared;
    DebugEngine& engine() { return shared->engine(); }
    // A first page of the frame's locals; `evaluations` gets the count before it.
    std::map<std::string, Variable> FreshLocals(long* evaluations) {
        *evaluations = ExpressionEvaluations(engine());
        EXPECT_GE(*evaluations, 0);
        engine().ClearFrameVariablesPageCache();
        return shared->Locals(kFrame);
    }
};
template <const char* kFixture, const char* kStop>
StoppedFixture* KotlinNativeStop<kFixture, kStop>::shared = nullptr;

const char kDebugBinary[] = "kotlin_native";
const char kReleaseBinary[] = "kotlin_native_release";
const char kUntrusted[] = "breakpoint set -f kn_values_app.c -p \"kn-stop: untrusted\"";
const char kStrings[] = "breakpoint set -f kn_values_app.c -p \"kn-stop: strings\"";
const char kObjects[] = "breakpoint set -f kn_app.c -p \"kn-stop: objects\"";
using KotlinNativeUntrusted = KotlinNativeStop<kDebugBinary, kUntrusted>;
using KotlinNativeStrings = KotlinNativeStop<kDebugBinary, kStrings>;
using KotlinNativeRelease = KotlinNativeStop<kReleaseBinary, kObjects>;

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The six broken references of the untrusted frame: what each row shows.
void ExpectBrokenRows(DebugEngine& engine, std::map<std::string, Variable>& locals) {
    const struct {
        const char* name;
        const char* valuePrefix;
        const char* type;
    } table[] = {
        {"freed", "<invalid reference 0x", ""},
        {"unmapped", "<invalid reference 0x", ""},
        {"garbage", "<invalid reference 0x", ""},
        {"inside", "<invalid reference 0x", ""},
        {"badString", "<corrupt string: count 2147483647>", "kotlin.String"},
        {"badArray", "<corrupt array: count 4294967280>", "kotlin.IntArray"},
    };
    for (const auto& row : table) {
        ASSERT_EQ(locals.count(row.name), 1u) << row.name;
        const Variable& v = locals[row.name];
        EXPECT_TRUE(StartsWith(v.value, row.valuePrefix)) << row.name << ": " << v.value;
        if (*row.type != '\0') {
            EXPECT_EQ(v.type, row.type) << row.name;
        }
        EXPECT_FALSE(v.hasChildren) << row.name;
        EXPECT_EQ(v.numChildren, 0u) << row.name;
        EXPECT_NE(v.category, VariableCategory::NullPointer) << row.name;
        ExpectAnnouncedChildren(engine, v);
    }
}

TEST_F(KotlinNativeUntrusted, BrokenReferencesShowWhatTheyAreAndRunNothing) {
    long before = 0;
    auto locals = FreshLocals(&before);
    ExpectBrokenRows(engine(), locals);
    // A live object holding them: its fields say the same, and only the good one opens.
    const Variable& holder = locals["holder"];
    EXPECT_EQ(holder.type, "com.example.Holder");
    ExpectAnnouncedChildren(engine(), holder);
    const auto fields = Listed(engine().GetVariableChildren(holder.variableId));
    ASSERT_EQ(Names(fields), (std::vector<std::string>{"broken", "text", "values", "fine"}));
    EXPECT_TRUE(StartsWith(fields[0].value, "<invalid reference 0x")) << fields[0].value;
    EXPECT_EQ(fields[1].value, "<corrupt string: count 2147483647>");
    EXPECT_EQ(fields[2].value, "<corrupt array: count 4294967280>");
    for (const Variable& field : fields) ExpectAnnouncedChildren(engine(), field);
    EXPECT_EQ(fields[3].numChildren, 3u);
    EXPECT_TRUE(Listed(engine().GetChildVariablesByPath(kSelectedThread, kFrame, "holder.broken")).empty());
    EXPECT_EQ(Names(Listed(engine().GetChildVariablesByPath(kSelectedThread, kFrame, "holder.fine"))),
              (std::vector<std::string>{"x", "y", "label"}));

    EXPECT_EQ(ExpressionEvaluations(engine()), before);
}

// With the memory decoder switched off, LLDB's own path shows the objects, but a
// reference that fails validation still says what it is, opens to nothing, and
// runs nothing: the formatter script is never asked about it.
TEST_F(KotlinNativeUntrusted, BrokenReferencesStayBrokenWithTheDecoderOff) {
    struct DecoderOff {
        DecoderOff() { setenv("LLDB_KOTLIN_MEMORY_FIELDS", "0", 1); }
        ~DecoderOff() { unsetenv("LLDB_KOTLIN_MEMORY_FIELDS"); }
    } decoderOff;
    long before = 0;
    auto locals = FreshLocals(&before);
    ExpectBrokenRows(engine(), locals);
    const Variable& holder = locals["holder"];
    EXPECT_EQ(holder.type, "com.example.Holder");
    EXPECT_TRUE(Listed(engine().GetChildVariablesByPath(kSelectedThread, kFrame, "holder.broken")).empty());
    // Only the six broken rows: nothing evaluated for them.
    const long rowsBefore = ExpressionEvaluations(engine());
    engine().ClearFrameVariablesPageCache();
    const auto page = Paged(engine().GetVariablesPage(kSelectedThread, kFrame, 0, 6)).variables;
    EXPECT_EQ(ExpressionEvaluations(engine()), rowsBefore);
    ASSERT_EQ(page.size(), 6u);
    EXPECT_EQ(page[5].name, "badArray");
}

TEST_F(KotlinNativeStrings, EveryStringFormReadsAndLongOnesPage) {
    long before = 0;
    auto locals = FreshLocals(&before);
    EXPECT_EQ(locals["latin1"].value, "\"Caf\xC3\xA9 au lait!\"");
    EXPECT_EQ(locals["legacy"].value, "\"older layout\"");
    EXPECT_EQ(locals["empty"].value, "\"\"");
    EXPECT_EQ(locals["corrupt"].value, "<corrupt string: count 2147483647>");
    for (const char* name : {"latin1", "legacy", "empty", "corrupt"}) {
        EXPECT_EQ(locals[name].type, "kotlin.String") << name;
        EXPECT_FALSE(locals[name].hasChildren) << name;
    }

    // 1,000,000 characters: a bounded row with a cut marker, and 1,000 slices.
    const Variable& text = locals["longText"];
    EXPECT_EQ(text.type, "kotlin.String");
    EXPECT_LE(text.value.size(), 1000u + 4);
    EXPECT_TRUE(StartsWith(text.value, "\"abcdefghijklmnopqrstuvwxyzabc"));
    EXPECT_EQ(text.value.substr(text.value.size() - 4), "\xE2\x80\xA6\"");
    EXPECT_TRUE(text.hasChildren);
    EXPECT_EQ(text.numChildren, 1000u);
    const auto slices = Listed(engine().GetVariableChildrenRange(text.variableId, 1, 2));
    ASSERT_EQ(Names(slices), (std::vector<std::string>{"[1000..1999]", "[2000..2999]"}));
    // Unit i is 'a' + i % 26; the pair U+1F600 at 1999/2000 stays with the first slice.
    EXPECT_EQ(slices[0].value.substr(0, 4), "\"mno");
    EXPECT_EQ(slices[0].value.substr(slices[0].value.size() - 5), "\xF0\x9F\x98\x80\"");
    EXPECT_EQ(slices[1].value.substr(0, 3), "\"za");
    EXPECT_EQ(slices[1].value.size(), 999u + 2);
    for (const Variable& slice : slices) {
        EXPECT_EQ(slice.type, "kotlin.String");
        ExpectAnnouncedChildren(engine(), slice);
    }
    const auto last = Listed(engine().GetVariableChildrenRange(text.variableId, 999, 5));
    ASSERT_EQ(Names(last), (std::vector<std::string>{"[999000..999999]"}));
    EXPECT_FALSE(engine().GetChildVariablesByPath(kSelectedThread, kFrame, "longText.[2000..2999]"));
    EXPECT_EQ(Listed(engine().GetChildVariablesByPath(kSelectedThread, kFrame, "longText")).size(), 1000u);

    EXPECT_EQ(ExpressionEvaluations(engine()), before);
}

// A release build: class names and strings from memory, objects as their class with
// the address, the runtime's arrays by their name; nothing is evaluated, nothing
// announces children it cannot list.
TEST_F(KotlinNativeRelease, ClassNamesAndStringsFromMemoryWithoutAnyEvaluation) {
    long before = 0;
    auto locals = FreshLocals(&before);
    const struct {
        const char* name;
        const char* type;
        const char* valuePrefix;
        uint32_t numChildren;
    } table[] = {
        {"point", "com.example.Point", "com.example.Point@", 0},
        {"line", "com.example.Line", "com.example.Line@", 0},
        {"boxedInt", "kotlin.Int", "kotlin.Int@", 0},
        {"greeting", "kotlin.String", "\"Hello, Kotlin\"", 0},
        {"unicode", "kotlin.String", "\"Gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80\"", 0},
        {"numbers", "kotlin.IntArray", "IntArray(size=10000) [10, 20, 30", 10000},
        {"names", "kotlin.Array", "Array(size=3) [\"alpha\", \"beta\", null]", 3},
        {"nothing", "", "null", 0},
    };
    for (const auto& row : table) {
        ASSERT_EQ(locals.count(row.name), 1u) << row.name;
        const Variable& v = locals[row.name];
        if (*row.type != '\0') {
            EXPECT_EQ(v.type, row.type) << row.name;
        }
        EXPECT_TRUE(StartsWith(v.value, row.valuePrefix)) << row.name << ": " << v.value;
        EXPECT_EQ(v.numChildren, row.numChildren) << row.name;
        ExpectAnnouncedChildren(engine(), v);
    }
    const auto names = Listed(engine().GetVariableChildren(locals["names"].variableId));
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0].value, "\"alpha\"");
    EXPECT_EQ(ExpressionEvaluations(engine()), before);
}

}  // namespace
