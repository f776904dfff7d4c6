#include "loopback_session.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <tuple>

#include "child_process.h"
#include "platform_port_file.h"

namespace nativescope_testing {
namespace {

constexpr auto kPlatformStartTimeout = std::chrono::seconds(20);
constexpr auto kPollInterval = std::chrono::milliseconds(20);

std::string EnvOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return (v != nullptr && v[0] != '\0') ? v : fallback;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Tail(const std::string& text, size_t max) {
    return text.size() > max ? text.substr(text.size() - max) : text;
}

// A private folder for the port file and the server's log, removed with everything in it.
class ScratchDir {
public:
    ScratchDir() {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/nativescope-platform-XXXXXX";
        if (mkdtemp(templ.data()) != nullptr) path_ = templ;
    }
    ~ScratchDir() {
        if (path_.empty()) return;
        std::remove(file("port").c_str());
        std::remove(file("lldb-server.log").c_str());
        rmdir(path_.c_str());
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
    ScratchDir dir;
    if (!dir.ok()) {
        std::fprintf(stderr, "loopback platform: no scratch folder: %s\n", std::strerror(errno));
        return {-1, 0};
    }
    const std::string portFile = dir.file("port");
    const std::string logFile = dir.file("lldb-server.log");
    const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = SpawnInOwnGroup(
        {lldbServer, "platform", "--server", "--listen", "127.0.0.1:0", "--socket-file", portFile}, {log, log});
    if (log >= 0) close(log);
    if (pid <= 0) {
        std::fprintf(stderr, "loopback platform: cannot start %s\n", lldbServer.c_str());
        return {-1, 0};
    }
    std::string failure;
    const auto deadline = std::chrono::steady_clock::now() + kPlatformStartTimeout;
    while (failure.empty()) {
        const std::string text = ReadFile(portFile);
        const PortFileReading reading = ParsePortFileText(text);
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
    KillGroupAndReap(pid);
    std::fprintf(stderr, "loopback platform: %s; its output:\n%s\n", failure.c_str(),
                 Tail(ReadFile(logFile), 2000).c_str());
    return {-1, 0};
}

// Reads a child's first output line (a fixture announces itself with "pid=<n>") so that an
// attach that follows finds it past start-up, then keeps draining the pipe so the child
// never blocks on a full pipe.
void AwaitFirstLineThenDrain(int fd) {
    fcntl(fd, F_SETFL, O_NONBLOCK);
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        char buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            line.append(buf, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::thread([fd] {
        fcntl(fd, F_SETFL, 0);
        char buf[4096];
        while (read(fd, buf, sizeof buf) > 0) {
        }
        close(fd);
    }).detach();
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
    std::tie(pid_, port_) = StartPlatform(paths.lldbServer);
}

LoopbackPlatform::~LoopbackPlatform() { KillGroupAndReap(pid_); }

std::string LoopbackPlatform::connectUrl() const { return "connect://127.0.0.1:" + std::to_string(port_); }

Debuggee::Debuggee(const HarnessPaths& paths, const std::string& name, const std::vector<std::string>& args) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    std::vector<std::string> argv{paths.fixtureDir + "/" + name};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = SpawnInOwnGroup(argv, {fds[1], -1});
    close(fds[1]);
    if (pid_ <= 0) {
        std::fprintf(stderr, "debuggee: cannot start %s\n", argv[0].c_str());
        close(fds[0]);
        return;
    }
    AwaitFirstLineThenDrain(fds[0]);
}

Debuggee::~Debuggee() { KillGroupAndReap(pid_); }

bool Debuggee::alive() const { return pid_ > 0 && kill(pid_, 0) == 0; }

}  // namespace nativescope_testing
