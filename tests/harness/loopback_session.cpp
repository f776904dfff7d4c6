#include "loopback_session.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <tuple>

#include "child_process.h"
#include "platform_port_file.h"

namespace nativescope_testing {
namespace {

// Failures that show up earlier, such as an exit or a bad port file, end the wait before this
// limit.
constexpr auto kPlatformStartTimeout = std::chrono::seconds(20);
constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr auto kDebuggeeStartTimeout = std::chrono::milliseconds(5000);

std::string EnvOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    // An empty variable counts as unset, so "NAME=" in the environment still gets the default.
    return (v != nullptr && v[0] != '\0') ? v : fallback;
}

// A missing file reads as empty, which ParsePortFileText reports as not yet written.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Keeps the last max characters; for example, a 3000-character log with max 2000 yields characters
// 1000 to 2999.
std::string Tail(const std::string& text, size_t max) {
    return text.size() > max ? text.substr(text.size() - max) : text;
}

// A private folder for the port file and the server's output, removed with what is in it.
class ScratchDir {
public:
    // path_ stays empty when the folder cannot be made; ok() reports that, and the destructor then
    // skips removal.
    ScratchDir() : path_(MakePrivateTempDir("nativescope-platform-")) {}
    ~ScratchDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    bool ok() const { return !path_.empty(); }
    std::string file(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Starts `lldb-server platform` on a port the server picks itself and waits until its port
// file names it. Returns the pid and port, or {-1, 0} after reporting why on stderr.
std::pair<pid_t, int> StartPlatform(const std::string& lldbServer) {
    // The folder lives only for this call, so its destructor removes the port file and the log
    // when StartPlatform returns, on success too.
    ScratchDir dir;
    if (!dir.ok()) {
        std::fprintf(stderr, "loopback platform: cannot create a scratch folder\n");
        return {-1, 0};
    }
    const std::string portFile = dir.file("port");
    const std::string logFile = dir.file("lldb-server.log");
    // Port 0 in the listen address lets the server pick a free port and write it to the port file;
    // its output goes to the log that is shown on failure.
    const pid_t pid = SpawnInOwnGroup(
        {lldbServer, "platform", "--server", "--listen", "127.0.0.1:0", "--socket-file", portFile}, logFile);
    if (pid <= 0) {
        std::fprintf(stderr, "loopback platform: cannot start %s\n", lldbServer.c_str());
        return {-1, 0};
    }
    std::string failure;
    const auto deadline = std::chrono::steady_clock::now() + kPlatformStartTimeout;
    while (failure.empty()) {
        const std::string text = ReadFile(portFile);
        const PortFileReading reading = ParsePortFileText(text);
        // A valid port is accepted first; after that the checks run from a bad file, to an ended
        // child, to the deadline.
        if (reading.kind == PortFileReading::Kind::kPort) return {pid, reading.port};
        if (reading.kind == PortFileReading::Kind::kInvalid) {
            failure = "unexpected port file content '" + Tail(text, 80) + "'";
        } else if (ChildHasExited(pid)) {
            failure = "lldb-server platform exited before listening";
        } else if (std::chrono::steady_clock::now() >= deadline) {
            failure = "lldb-server platform reported no port in time";
        } else {
            std::this_thread::sleep_for(kPollInterval);
        }
    }
    // Every failure after the spawn kills the group, so no half-started server outlives this call,
    // and the log is read before dir's destructor removes it.
    KillGroupAndReap(pid);
    std::fprintf(stderr, "loopback platform: %s; its output:\n%s\n", failure.c_str(),
                 Tail(ReadFile(logFile), 2000).c_str());
    return {-1, 0};
}

}  // namespace

HarnessPaths DefaultHarnessPaths() {
    HarnessPaths p;
    p.lldbServer = EnvOr("NATIVESCOPE_LLDB_SERVER", NATIVESCOPE_DEFAULT_LLDB_SERVER);
    p.pythonPath = EnvOr("NATIVESCOPE_LLDB_PYTHONPATH", NATIVESCOPE_DEFAULT_LLDB_PYTHONPATH);
    p.fixtureDir = EnvOr("NATIVESCOPE_FIXTURE_DIR", NATIVESCOPE_DEFAULT_FIXTURE_DIR);
    return p;
}

std::vector<std::pair<std::string, std::string>> LldbEnvironmentPairs(const HarnessPaths& paths) {
    return {{"LLDB_DEBUGSERVER_PATH", paths.lldbServer}, {"PYTHONPATH", paths.pythonPath}};
}

LoopbackPlatform::LoopbackPlatform(const HarnessPaths& paths) {
    // On failure pid_ is -1 and port_ is 0, so the destructor's KillGroupAndReap does nothing.
    std::tie(pid_, port_) = StartPlatform(paths.lldbServer);
}

LoopbackPlatform::~LoopbackPlatform() { KillGroupAndReap(pid_); }

std::string LoopbackPlatform::connectUrl() const { return "connect://127.0.0.1:" + std::to_string(port_); }

Debuggee::Debuggee(const HarnessPaths& paths, const std::string& name, const std::vector<std::string>& args) {
    std::vector<std::string> argv{paths.fixtureDir + "/" + name};
    argv.insert(argv.end(), args.begin(), args.end());
    // The fixture's first line comes once it runs its main loop, so an attach that follows
    // finds it past start-up.
    pid_ = SpawnAwaitingFirstLine(argv, kDebuggeeStartTimeout);
    if (pid_ <= 0) std::fprintf(stderr, "debuggee: cannot start %s\n", argv[0].c_str());
}

Debuggee::~Debuggee() { KillGroupAndReap(pid_); }

bool Debuggee::alive() const { return ProcessExists(pid_); }

}  // namespace nativescope_testing
