// Children of arrays of builtin scalars are formatted from one memory read; every
// row must equal what converting each child's own SBValue gives.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <cstring>
#include <map>
#include <random>
#include <sstream>

#include "engine_fixture.h"
#include "engine_process.h"
#include "variables/sbvalue_to_variable.h"
#include "variables/scalar_bytes_format.h"
#include "variables/variable_ids.h"
#include "variable_rows.h"

using namespace lldb_debug;
using nativescope_testing::AttachedEngine;
using nativescope_testing::Listed;
using nativescope_testing::Paged;
using nativescope_testing::ProcessWithPid;
using nativescope_testing::StopAtNextCall;

namespace {

// The arrays are locals of the caller of the stop function, one frame up from where the stop is.
constexpr int32_t kArraysFrame = 1;

// One debuggee is shared by the whole suite and stopped once in stop_arrays. Tests that move the
// stop must put it back there.
class ScalarArrays : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        session = new AttachedEngine("scalar_arrays");
        // StopAtNextCall runs only if the attach worked, and either failure is reported once for
        // the suite.
        const bool stopped = session->attached() && StopAtNextCall(*session->engine, "stop_arrays");
        if (!stopped) ADD_FAILURE() << "could not stop in stop_arrays";
    }
    static void TearDownTestSuite() {
        delete session;
        session = nullptr;
    }

protected:
    static AttachedEngine* session;
    DebugEngine& engine() { return *session->engine; }

    // Reads the frame straight from LLDB through the debuggee's pid, bypassing the engine, so that
    // the reference rows do not come from the engine's own reads.
    lldb::SBFrame Frame() {
        return ProcessWithPid(session->debuggee->pid()).GetSelectedThread().GetFrameAtIndex(kArraysFrame);
    }

    // The rows of converting each child's SBValue: the reference.
    std::vector<Variable> OneByOne(const Variable& parent) {
        lldb::SBFrame frame = Frame();
        // Splits the parent id into thread, frame, variable index, child path and root name, which
        // are reused to build each child's id.
        const Outcome<VariableIdParts> parsed = ParseVariableId(parent.variableId);
        EXPECT_TRUE(parsed) << parent.variableId << ": " << parsed.reason();
        const VariableIdParts parts = parsed.ValueOr({});
        const std::vector<int32_t>& path = parts.childPath;
        // Arguments and locals, without statics, in scope only. parts.variable indexes this list,
        // so the engine's variable numbering has to match this order.
        lldb::SBValue array = frame.GetVariables(true, true, false, true).GetValueAtIndex(parts.variable);
        const std::string parentType = std::string(array.GetName()) + " " + array.GetTypeName();
        std::vector<Variable> rows;
        // Each child's id is the parent's path plus index i. For a parent with path {} and child 3
        // the path is {3}, the same id the engine is expected to give.
        for (uint32_t i = 0; i < array.GetNumChildren(); ++i) {
            std::vector<int32_t> childPath = path;
            childPath.push_back(static_cast<int32_t>(i));
            const std::string id = MakeVariableId(static_cast<int32_t>(parts.thread), static_cast<int32_t>(parts.frame),
                                                  static_cast<int32_t>(parts.variable), childPath, parts.rootName);
            rows.push_back(SbValueToVariable(frame, array.GetChildAtIndex(i), id, parentType));
        }
        return rows;
    }

    // Keyed by name. If two locals share a name, the later one wins.
    std::map<std::string, Variable> Locals() {
        std::map<std::string, Variable> byName;
        for (Variable& v : Listed(engine().GetVariables(kSelectedThread, kArraysFrame))) byName[v.name] = v;
        return byName;
    }
};
AttachedEngine* ScalarArrays::session = nullptr;

// Every compared field is put in one string, so that a mismatch shows the whole row. Enum fields
// are printed as integers.
std::string Describe(const Variable& v) {
    std::ostringstream s;
    s << v.variableId << " name=" << v.name << " value=" << v.value << " type=" << v.type << " summary=" << v.summary
      << " address=" << v.address << " valueType=" << static_cast<int>(v.valueType)
      << " category=" << static_cast<int>(v.category) << " hasChildren=" << v.hasChildren
      << " numChildren=" << v.numChildren << " inScope=" << v.isInScope << " changed=" << v.valueChanged;
    return s.str();
}

// Compares got with want starting at index first, as for a window of children that starts at
// first.
void ExpectSameRows(const std::vector<Variable>& got, const std::vector<Variable>& want, size_t first,
                    const std::string& label) {
    // Guards the indexing below: for example, first 8 with 3 rows needs at least 11 reference
    // rows.
    ASSERT_LE(first + got.size(), want.size()) << label;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(Describe(got[i]), Describe(want[first + i])) << label;
    }
}

TEST_F(ScalarArrays, EveryScalarTypeGivesTheRowsOfItsOwnValues) {
    const auto locals = Locals();
    const char* const arrays[] = {"chars",  "signedChars", "unsignedChars", "bools",        "shorts",
                                  "unsignedShorts", "ints", "unsignedInts", "longs",        "unsignedLongs",
                                  "longLongs", "unsignedLongLongs", "int8s", "uint8s",      "int16s",
                                  "uint64s", "floats",      "doubles",       "wchars",       "char16s",
                                  "char32s", "grid",        "many",          "manyDoubles"};
    for (const char* name : arrays) {
        ASSERT_EQ(locals.count(name), 1u) << name;
        const Variable& parent = locals.at(name);
        const std::vector<Variable> want = OneByOne(parent);
        ASSERT_FALSE(want.empty()) << name;
        const std::vector<Variable> all = Listed(engine().GetVariableChildren(parent.variableId));
        ASSERT_EQ(all.size(), want.size()) << name;
        ExpectSameRows(all, want, 0, name);
        // Windows at the start, inside, and running past the end.
        const int32_t n = static_cast<int32_t>(want.size());
        // Windows: the first child, two from index 1, the last child with a count of 5 that runs
        // past the end, and n from the middle. For n = 10, (9, 5) expects min(5, 1) = 1 row and
        // (5, 10) expects 5 rows.
        for (auto [start, count] : {std::pair<int32_t, int32_t>{0, 1}, {1, 2}, {n - 1, 5}, {n / 2, n}}) {
            const auto range = Listed(engine().GetVariableChildrenRange(parent.variableId, start, count));
            ASSERT_EQ(range.size(), static_cast<size_t>(std::min(count, n - start))) << name << " @" << start;
            ExpectSameRows(range, want, static_cast<size_t>(start), std::string(name) + " range");
        }
    }
}

// Each row asks for a window of exactly one child at the index in the table, so that both the name
// "[i]" and the value text are checked for that index alone.
TEST_F(ScalarArrays, ValuesReadAsLldbShowsThem) {
    const auto locals = Locals();
    struct Row {
        const char* array;
        uint32_t index;
        const char* value;
    } const table[] = {
        {"ints", 2, "-2147483648"},     {"ints", 3, "2147483647"},   {"unsignedInts", 2, "4294967295"},
        {"longs", 2, "-9223372036854775808"}, {"unsignedLongLongs", 1, "18446744073709551615"},
        {"shorts", 2, "-32768"},        {"many", 9999, "64993"},     {"unsignedChars", 10, "'\\n'"},
        {"unsignedChars", 65, "'A'"},   {"unsignedChars", 200, "'\\xc8'"},
        {"floats", 2, "0.100000001"},   {"floats", 4, "-0"},         {"floats", 8, "+Inf"},
        {"floats", 10, "NaN"},          {"doubles", 2, "0.10000000000000001"}, {"doubles", 1, "-0"},
        {"doubles", 11, "1.0E+16"},     {"doubles", 14, "1234567"},  {"doubles", 5, "4.9406564584124654E-324"},
    };
    for (const Row& row : table) {
        const auto children = Listed(engine().GetVariableChildrenRange(locals.at(row.array).variableId,
                                                                static_cast<int32_t>(row.index), 1));
        ASSERT_EQ(children.size(), 1u) << row.array;
        EXPECT_EQ(children[0].name, "[" + std::to_string(row.index) + "]");
        EXPECT_EQ(children[0].value, row.value) << row.array << "[" << row.index << "]";
    }
}

// Page rows of plain C locals are the rows of converting the frame's own values,
// scope included (the page does not ask LLDB for it again).
TEST_F(ScalarArrays, PageRowsAreTheRowsOfTheFrameValues) {
    // Cleared so that the page is built from the current stop and not served from an earlier page.
    engine().ClearFrameVariablesPageCache();
    const auto page = Paged(engine().GetVariablesPage(kSelectedThread, kArraysFrame, 0, 50));
    ASSERT_FALSE(page.variables.empty());
    lldb::SBFrame frame = Frame();
    lldb::SBValueList list = frame.GetVariables(true, true, false, true);
    for (const Variable& row : page.variables) {
        const Outcome<VariableIdParts> parts = ParseVariableId(row.variableId);
        ASSERT_TRUE(parts) << row.variableId << ": " << parts.reason();
        // The variable index in a row's id selects the same LLDB value, because both lists use the
        // same GetVariables arguments.
        lldb::SBValue value = list.GetValueAtIndex(parts->variable);
        ASSERT_TRUE(value.IsInScope()) << row.name;
        // Top-level rows are converted with an empty parent-type string.
        EXPECT_EQ(Describe(row), Describe(SbValueToVariable(frame, value, row.variableId, ""))) << row.name;
    }
}

// Float and double text formatted from bytes against LLDB's text of the same bytes,
// for awkward values and a spread of random bit patterns (every exponent range).
TEST_F(ScalarArrays, FloatTextFromBytesEqualsLldbText) {
    // The target is used only to build typed values from raw bytes and to read LLDB's text for
    // them.
    lldb::SBTarget target = Frame().GetThread().GetProcess().GetTarget();
    ASSERT_TRUE(target.IsValid());
    // Fixed bit patterns, extended below by random patterns and by decimal values.
    std::vector<uint64_t> doubles = {
        0x0000000000000000, 0x8000000000000000, 0x0000000000000001, 0x800fffffffffffff, 0x0010000000000000,
        0x7fefffffffffffff, 0x7ff0000000000000, 0xfff0000000000000, 0x7ff8000000000000, 0xfff8000000000001,
        0x3fb999999999999a, 0x4341c37937e08000, 0x430c6bf526340000, 0x3fd5555555555555, 0x3fe5555555555555,
        0x3eb0c6f7a0b5ed8d, 0x3e7ad7f29abcaf48, 0x44b52d02c7e14af6, 0x4340000000000000, 0x3fefffffffffffff,
        0x412e847fffffffff, 0x3fe0000000000000, 0x4059000000000000, 0xc3e0000000000000};
    std::vector<uint32_t> floats = {0x00000000, 0x80000000, 0x00000001, 0x00000003, 0x807fffff, 0x00800000,
                                    0x7f7fffff, 0xff7fffff, 0x7f800000, 0xff800000, 0x7fc00000, 0xffc00001,
                                    0x3dcccccd, 0x3fc00000, 0x5a0e1bca, 0x4cbebc21, 0x358637bd, 0x33d6bf95,
                                    0x3eaaaaab, 0x4b800001, 0x3f7fffff, 0x49742400};
    // A fixed seed, so that the random patterns are the same on every run and a failure can be
    // repeated.
    std::mt19937_64 random(20261213);
    // 3000 random patterns of each width. Floats take the low 32 bits of each draw.
    for (int i = 0; i < 3000; ++i) {
        doubles.push_back(random());
        floats.push_back(static_cast<uint32_t>(random()));
    }
    // Values with few significant digits, near the switch to an exponent.
    for (int e = -12; e <= 24; ++e) {
        for (double m : {1.0, 1.5, 9.5, 123.0, 999999.0}) {
            double d = m * std::pow(10.0, e);
            uint64_t bits = 0;
            std::memcpy(&bits, &d, sizeof bits);
            doubles.push_back(bits);
            float f = static_cast<float>(d);
            uint32_t fbits = 0;
            std::memcpy(&fbits, &f, sizeof fbits);
            floats.push_back(fbits);
        }
    }
    // Builds an SBValue of the basic type from the bytes, with little-endian order and address
    // size 8, and asks that AppendScalarText produces exactly LLDB's GetValue text for it.
    auto check = [&](lldb::BasicType basic, const void* bytes, uint32_t size, uint64_t bits) {
        lldb::SBError error;
        lldb::SBData data;
        data.SetData(error, bytes, size, lldb::eByteOrderLittle, 8);
        ASSERT_TRUE(error.Success());
        lldb::SBValue value = target.CreateValueFromData("x", data, target.GetBasicType(basic));
        ASSERT_NE(value.GetValue(), nullptr);
        std::string text;
        ASSERT_TRUE(AppendScalarText({ScalarKind::Float, size, false}, static_cast<const uint8_t*>(bytes), &text));
        EXPECT_EQ(text, value.GetValue()) << std::hex << "bits 0x" << bits;
    };
    for (uint64_t bits : doubles) check(lldb::eBasicTypeDouble, &bits, 8, bits);
    for (uint32_t bits : floats) check(lldb::eBasicTypeFloat, &bits, 4, bits);
}

TEST_F(ScalarArrays, PageHidesValuesByTheirTextOnlyWhereTheTextCanSayIt) {
    const auto locals = Locals();
    EXPECT_EQ(locals.count("pending"), 0u) << "its value text is the enumerator uninitialized";
    ASSERT_EQ(locals.count("done"), 1u);
    EXPECT_EQ(locals.at("done").value, "ready");
    ASSERT_EQ(locals.count("zero"), 1u);
    engine().ClearFrameVariablesPageCache();
    // A one-row page still reports, in totalFiltered, the count of every local that the listing
    // shows, so the filter covers all locals and not only the page.
    const auto page = Paged(engine().GetVariablesPage(kSelectedThread, kArraysFrame, 0, 1));
    EXPECT_EQ(page.totalFiltered, static_cast<int32_t>(locals.size()));
}

// Counts the memory-read packets the engine sends over the gdb-remote link for
// addresses in [low, high) while `body` runs.
template <typename Body>
int MemoryReadPackets(DebugEngine& engine, uint64_t low, uint64_t high, Body&& body) {
    // mkstemp replaces the X's to give a unique file. It is closed at once because LLDB writes to
    // it by path.
    char path[] = "/tmp/nativescope-packets-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return -1;
    close(fd);
    std::string out;
    // Logging runs only around body, so the count covers only the packets that body causes.
    engine.HandleInterpreterCommand(std::string("log enable -f ") + path + " gdb-remote packets", &out);
    body();
    engine.HandleInterpreterCommand("log disable gdb-remote packets", &out);
    std::ifstream log(path);
    int reads = 0;
    for (std::string line; std::getline(log, line);) {
        // Requests the client sends: "send packet: $x<addr>,<len>#.." (or $m for the text form);
        // enabling the log first replays older packets, marked "history[n]".
        if (line.find("history[") != std::string::npos) continue;
        // $x is the binary memory read and $m the hex one. Both put the address first.
        size_t at = line.find("send packet: $x");
        if (at == std::string::npos) at = line.find("send packet: $m");
        if (at == std::string::npos) continue;
        // 15 is the length of "send packet: $x". strtoull reads the hex address from there and
        // stops at the comma before the length.
        const uint64_t address = std::strtoull(line.c_str() + at + 15, nullptr, 16);
        // The range is half-open: high itself is not counted.
        if (address >= low && address < high) ++reads;
    }
    // Removes the temporary log file once it has been read.
    std::remove(path);
    return reads;
}

// What a row shows, read straight from LLDB.
size_t TouchRow(lldb::SBValue value) {
    // The results are summed into sink so that every call is made and used.
    size_t sink = value.GetNumChildren();
    // GetValue and GetSummary can return null, so only non-null texts are read.
    for (const char* text : {value.GetName(), value.GetTypeName(), value.GetValue(), value.GetSummary()}) {
        if (text != nullptr) sink += static_cast<unsigned char>(text[0]);
    }
    return sink;
}

// A cold page at a fresh stop against reading the same rows straight from LLDB at
// an equally fresh stop, with LLDB's memory cache off so that every read reaches
// the link: filtering must not read values the page does not show, and no value
// may be read twice.
TEST_F(ScalarArrays, ColdPageReadsNoMoreMemoryThanReadingItsRows) {
    struct Case {
        const char* stopIn;
        int32_t rows;
        int32_t atLeastFiltered;
    } const cases[] = {
        {"stop_arrays", 50, 20},   // every local on the page: arrays, enums, ints
        {"stop_scalars", 20, 200}, // 200 ints, a page of 20
    };
    std::string out;
    for (const Case& c : cases) {
        // The cache is turned off before the stop, so that the fresh stop starts with nothing
        // cached and every read shows up as a packet.
        engine().HandleInterpreterCommand("settings set target.process.disable-memory-cache true", &out);
        ASSERT_TRUE(StopAtNextCall(engine(), c.stopIn));
        engine().ClearFrameVariablesPageCache();
        DebugEngine::FrameVariablesPageResult page;
        // The full address range counts every memory read that the page causes.
        const int viaEngine = MemoryReadPackets(engine(), 0, UINT64_MAX, [&] {
            page = Paged(engine().GetVariablesPage(kSelectedThread, kArraysFrame, 0, c.rows));
        });
        // Checks that the page really filtered over many locals: at least 20 here, and 200 in
        // stop_scalars.
        EXPECT_GE(page.totalFiltered, c.atLeastFiltered) << c.stopIn;
        // A second fresh stop, so that the raw reads start just as cold as the engine's did.
        ASSERT_TRUE(StopAtNextCall(engine(), c.stopIn));
        size_t sink = 0;
        const int raw = MemoryReadPackets(engine(), 0, UINT64_MAX, [&] {
            lldb::SBValueList list = Frame().GetVariables(true, true, false, true);
            // Touches the first c.rows values in LLDB's order, the same number the page was asked
            // for.
            for (uint32_t i = 0; i < list.GetSize() && i < static_cast<uint32_t>(c.rows); ++i) {
                sink += TouchRow(list.GetValueAtIndex(i));
            }
        });
        // The cache is turned back on so that later tests run with LLDB's usual reads.
        engine().HandleInterpreterCommand("settings set target.process.disable-memory-cache false", &out);
        EXPECT_GT(sink, 0u);
        EXPECT_LE(viaEngine, raw) << c.stopIn << ": memory reads of a cold page against the raw reads of its rows";
    }
    ASSERT_TRUE(StopAtNextCall(engine(), "stop_arrays"));  // the other tests look at the arrays
}

TEST_F(ScalarArrays, ThousandsOfChildrenCostOneMemoryRead) {
    struct Case {
        const char* array;
        size_t count;
        uint64_t bytes;
    } const cases[] = {{"many", 10000, 40000}, {"manyDoubles", 1000, 8000}};
    const auto locals = Locals();
    for (const Case& c : cases) {
        const Variable& array = locals.at(c.array);
        // Without LLDB's memory cache every read the engine asks for reaches the link.
        std::string out;
        engine().HandleInterpreterCommand("settings set target.process.disable-memory-cache true", &out);
        std::vector<Variable> children;
        // Only packets whose address falls in [address, address + bytes) are counted, so reads
        // elsewhere do not count against the array.
        const int reads = MemoryReadPackets(engine(), array.address, array.address + c.bytes,
                                            [&] { children = Listed(engine().GetVariableChildren(array.variableId)); });
        engine().HandleInterpreterCommand("settings set target.process.disable-memory-cache false", &out);
        ASSERT_EQ(children.size(), c.count) << c.array;
        // One read of the whole array, besides LLDB's own reads of the first element
        // (which is converted through LLDB); element by element it would be one per element.
        EXPECT_LE(reads, 3) << c.array << ": memory-read packets inside the array";
        EXPECT_GE(reads, 1) << c.array;
    }
}

}  // namespace
