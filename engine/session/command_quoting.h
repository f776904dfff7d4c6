// Quoting of one argument for LLDB's command line.
#pragma once

#include <string>

namespace lldb_debug {

// Wraps `argument` in double quotes so LLDB's command parser hands it back as one
// argument, unchanged: spaces stay inside it, and the characters that are special
// inside double quotes (quote, backslash) or to the interpreter's expression
// substitution (backtick) are escaped.
std::string QuoteCommandArgument(const std::string& argument);

}  // namespace lldb_debug
