// Texts that say why a platform connect or an attach failed, and what to do next.
#include "session/session_failures.h"

namespace lldb_debug {
namespace {

// LLDB's texts may end in a newline or a period; the messages add their own context after them.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

std::string UnknownPlatformMessage(const std::string& name, const std::vector<std::string>& known) {
    std::string text = "LLDB has no platform \"" + name + "\"";
    if (!known.empty()) {
        text += " (it has: ";
        for (size_t i = 0; i < known.size() && i < kListedPlatformNames; ++i) {
            if (i > 0) text += ", ";
            text += known[i];
        }
        if (known.size() > kListedPlatformNames) text += ", ...";
        text += ")";
    }
    if (name == "remote-ohos") {
        text += "; \"remote-ohos\" comes only with the OpenHarmony SDK's LLDB, a stock LLDB reaches a Linux "
                "device as \"remote-linux\"";
    }
    return text + "; choose another with selectPlatform";
}

std::string ConnectFailureMessage(const std::string& name, const std::string& url, const std::string& lldbText) {
    const std::string reason = Trimmed(lldbText);
    return "cannot connect platform \"" + name + "\" at \"" + url + "\": " +
           (reason.empty() ? std::string("LLDB gives no reason") : reason) +
           " (is a platform server listening there, and is the URL of the form connect://HOST:PORT?)";
}

std::string NoSuchProcessMessage(long long pid, const std::string& lldbText) {
    const std::string reason = Trimmed(lldbText);
    return "no process with pid " + std::to_string(pid) + " on the selected platform" +
           (reason.empty() ? std::string() : " (LLDB: " + reason + ")");
}

}  // namespace lldb_debug
