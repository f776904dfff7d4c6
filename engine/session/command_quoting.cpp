/*
 * Wraps one argument in double quotes and puts a backslash before each quote, backslash or
 * backtick inside it; an empty argument becomes just two quotes.
 */
#include "session/command_quoting.h"

namespace lldb_debug {

std::string QuoteCommandArgument(const std::string& argument) {
    std::string quoted;
    quoted.reserve(argument.size() + 2);
    quoted.push_back('"');
    for (char c : argument) {
        if (c == '"' || c == '\\' || c == '`') quoted.push_back('\\');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

}  // namespace lldb_debug
