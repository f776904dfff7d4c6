// The port file that `lldb-server platform --listen HOST:0 --socket-file FILE` writes once its
// socket listens: the port it was given, in decimal. Reading it instead of picking a free port
// beforehand leaves no window in which another process could take the port.
#pragma once

#include <string>

namespace nativescope_testing {

struct PortFileReading {
    enum class Kind { kNotYet, kPort, kInvalid };
    Kind kind = Kind::kNotYet;
    int port = 0;  // set for kPort only
};

// Judges the file's text: blank means not written yet, a decimal 1..65535 (surrounding
// white space allowed) is the port, anything else is an error to report.
PortFileReading ParsePortFileText(const std::string& text);

}  // namespace nativescope_testing
