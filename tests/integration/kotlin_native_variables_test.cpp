// Child ids and dotted paths against kotlin_native, the debuggee laid out like a
// real Kotlin/Native binary, with its formatter stand-in. Runs in a process of its
// own (see CMakeLists.txt): LLDB's formatters are shared by every debugger of a
// process, and the other variable tests load a different script.
#include <map>

#include "engine_fixture.h"
#include "variable_rows.h"

using namespace lldb_debug;
using nativescope_testing::AttachedEngine;
using nativescope_testing::Listed;
using nativescope_testing::Names;
using nativescope_testing::PathOf;

namespace {

class KotlinNativeVariables : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        session = new AttachedEngine("kotlin_native");
        std::string out;
        DebugEngine& engine = *session->engine;
        const bool stopped =
            session->attached() &&
            engine.ImportKotlinScript(session->paths.fixtureDir + "/kotlin_native_formatter.py", &out) &&
            engine.HandleInterpreterCommand("breakpoint set -f kn_app.c -p \"kn-stop: objects\"", &out) &&
            engine.HandleInterpreterCommand("script lldb.debugger.SetAsync(False)", &out) &&
            engine.HandleInterpreterCommand("process continue", &out) &&
            engine.HandleInterpreterCommand("script lldb.debugger.SetAsync(True)", &out) &&
            engine.HandleInterpreterCommand("breakpoint delete -f", &out);
        if (!stopped) ADD_FAILURE() << "could not stop at kn-stop: objects: " << out;
    }
    static void TearDownTestSuite() {
        delete session;
        session = nullptr;
    }
    static std::map<std::string, Variable> Locals() {
        std::map<std::string, Variable> byName;
        for (Variable& v : Listed(session->engine->GetVariables(kSelectedThread, 0))) byName[v.name] = v;
        return byName;
    }
    static AttachedEngine* session;
};
AttachedEngine* KotlinNativeVariables::session = nullptr;

// The formatter lists an object's fields on the reference itself and the object
// cannot be materialised: children get [i], and [0] reads back to the first field.
TEST_F(KotlinNativeVariables, ChildIdsReadBackToTheListedChild) {
    DebugEngine& engine = *session->engine;
    auto locals = Locals();
    const auto line = Listed(engine.GetVariableChildren(locals["line"].variableId));
    ASSERT_EQ(Names(line), (std::vector<std::string>{"start", "end"}));
    EXPECT_EQ(PathOf(line[0].variableId), (std::vector<int32_t>{0}));
    EXPECT_EQ(PathOf(line[1].variableId), (std::vector<int32_t>{1}));
    for (const Variable& end : line) {
        const auto fields = Listed(engine.GetVariableChildren(end.variableId));
        ASSERT_EQ(Names(fields), (std::vector<std::string>{"x", "y", "label"})) << end.name;
        EXPECT_EQ(PathOf(fields[2].variableId), (std::vector<int32_t>{end.name == "start" ? 0 : 1, 2}));
        EXPECT_EQ(fields[0].value, end.name == "start" ? "1" : "5");
        // A scalar field lists nothing below it, by its id either.
        EXPECT_TRUE(Listed(engine.GetVariableChildren(fields[0].variableId)).empty());
    }
    const auto window = Listed(engine.GetVariableChildrenRange(locals["numbers"].variableId, 9998, 5));
    ASSERT_EQ(Names(window), (std::vector<std::string>{"[9998]", "[9999]"}));
    EXPECT_EQ(window[1].value, "100000");
    EXPECT_EQ(PathOf(window[1].variableId), (std::vector<int32_t>{9999}));
}

// A dotted path walks the children a listing shows and builds the ids that listing gives.
TEST_F(KotlinNativeVariables, DottedPathsFollowTheListing) {
    DebugEngine& engine = *session->engine;
    const struct {
        const char* path;
        std::vector<std::string> names;
    } table[] = {
        {"line.start", {"x", "y", "label"}},
        {"line.end", {"x", "y", "label"}},
        {"sample", {"flag", "tiny", "small", "letter", "count", "big", "ratio", "precise", "handle", "name", "nothing"}},
        {"boxedInt", {"value"}},
        {"sample.flag", {}},        // a scalar: nothing below it
        {"line.start.label", {}},   // a string
        {"line.middle", {}},        // no such field
    };
    for (const auto& c : table) {
        EXPECT_EQ(Names(engine.GetChildVariablesByPath(kSelectedThread, 0, c.path).ValueOr({})), c.names) << c.path;
    }
    const auto start = Listed(engine.GetChildVariablesByPath(kSelectedThread, 0, "line.start"));
    ASSERT_EQ(start.size(), 3u);
    EXPECT_EQ(start[1].value, "2");
}

}  // namespace
