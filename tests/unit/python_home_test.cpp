/*
 * Drives ApplyDefaultPythonHomeFromDeveco through a PythonHomeSeam whose environment and directory
 * calls read and write FakeHost's maps and set, then checks what it left in the environment. The
 * cases fix the search order. A non-empty LLDB_PYTHON_HOME stops the search with false and no
 * writes. LLDB_ROOT counts only if it has a python3 folder, and the llvm folder under
 * DEVECO_STUDIO_HOME comes next. PYTHONPATH is taken from the first python3.<suffix> directory
 * listed under bin/python/lib, and is left alone when that folder is missing.
 */
#include "session/python_home.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace lldb_debug;

namespace {

// An in-memory environment and file system behind the search's seam.
struct FakeHost {
    std::map<std::string, std::string> env;
    std::set<std::string> dirs;
    std::map<std::string, std::vector<std::string>> listings;
    // Counts setEnv calls, so a test can show that the search wrote nothing.
    int setCount = 0;

    // Each lambda captures this, so a seam must come from the host it should read and must not
    // outlive it; a copied FakeHost needs its own Seam call.
    PythonHomeSeam Seam() {
        PythonHomeSeam s;
        s.getEnv = [this](const char* n) -> const char* {
            auto it = env.find(n);
            return it == env.end() ? nullptr : it->second.c_str();
        };
        s.setEnv = [this](const char* n, const std::string& v) {
            env[n] = v;
            ++setCount;
        };
        s.isDirectory = [this](const std::string& p) { return dirs.count(p) > 0; };
        // operator[] gives an empty listing for any path that has none.
        s.listDirectory = [this](const std::string& p) { return listings[p]; };
        return s;
    }
};

const std::string kDeveco = "/deveco";
const std::string kDevecoLlvm = "/deveco/sdk/default/openharmony/native/llvm";

TEST(PythonHomeSearch, ExplicitHomeWinsAndNothingIsTouched) {
    FakeHost h;
    h.env["LLDB_PYTHON_HOME"] = "/mine";
    h.env["LLDB_ROOT"] = "/llvm";
    h.dirs = {"/llvm", "/llvm/python3"};
    EXPECT_FALSE(ApplyDefaultPythonHomeFromDeveco(h.Seam()));
    EXPECT_EQ(h.setCount, 0);
}

TEST(PythonHomeSearch, EmptyHomeCountsAsUnset) {
    FakeHost h;
    h.env["LLDB_PYTHON_HOME"] = "";
    h.env["LLDB_ROOT"] = "/llvm";
    h.dirs = {"/llvm", "/llvm/python3"};
    EXPECT_TRUE(ApplyDefaultPythonHomeFromDeveco(h.Seam()));
    EXPECT_EQ(h.env["LLDB_PYTHON_HOME"], "/llvm/python3");
}

TEST(PythonHomeSearch, LldbRootWinsOnlyWithPython3Folder) {
    FakeHost withPython;
    withPython.env = {{"LLDB_ROOT", "/llvm"}, {"DEVECO_STUDIO_HOME", kDeveco}};
    withPython.dirs = {"/llvm", "/llvm/python3", kDevecoLlvm, kDevecoLlvm + "/python3"};
    // Copied before either Seam call, so each host's lambdas point at its own maps.
    FakeHost without = withPython;
    without.dirs.erase("/llvm/python3");

    ASSERT_TRUE(ApplyDefaultPythonHomeFromDeveco(withPython.Seam()));
    EXPECT_EQ(withPython.env["LLDB_PYTHON_HOME"], "/llvm/python3");

    ASSERT_TRUE(ApplyDefaultPythonHomeFromDeveco(without.Seam()));
    EXPECT_EQ(without.env["LLDB_PYTHON_HOME"], kDevecoLlvm + "/python3");
}

TEST(PythonHomeSearch, NoUsableCandidateLeavesEnvironmentAlone) {
    FakeHost h;
    h.env = {{"LLDB_ROOT", "/nothing"}, {"DEVECO_STUDIO_HOME", "/none"}};
    // dirs is empty, so no candidate passes isDirectory and the call returns false without
    // writing.
    EXPECT_FALSE(ApplyDefaultPythonHomeFromDeveco(h.Seam()));
    EXPECT_EQ(h.setCount, 0);
}

TEST(PythonHomeSearch, PythonPathIsFirstVersionedDirectoryInIterationOrder) {
    FakeHost h;
    h.env = {{"LLDB_ROOT", "/llvm"}};
    const std::string lib = "/llvm/bin/python/lib";
    h.dirs = {"/llvm", "/llvm/python3", lib, lib + "/python3.", lib + "/python3.11", lib + "/python3.10"};
    // A plain file named python3.12 and a bare "python3." never count.
    h.listings[lib] = {lib + "/python3.12", lib + "/python3.", lib + "/python3.11", lib + "/python3.10"};
    ASSERT_TRUE(ApplyDefaultPythonHomeFromDeveco(h.Seam()));
    // python3.12 is listed first but is not in dirs, and the bare python3. is skipped, so the 3.11
    // entry, listed before 3.10, wins.
    EXPECT_EQ(h.env["PYTHONPATH"], lib + "/python3.11");
}

TEST(PythonHomeSearch, MissingLibFolderLeavesPythonPath) {
    FakeHost h;
    h.env = {{"LLDB_ROOT", "/llvm"}, {"PYTHONPATH", "/keep"}};
    h.dirs = {"/llvm", "/llvm/python3"};
    ASSERT_TRUE(ApplyDefaultPythonHomeFromDeveco(h.Seam()));
    EXPECT_EQ(h.env["PYTHONPATH"], "/keep");
}

}  // namespace
