// Library-wide texts of the newer interface's session natives: the platform name
// for the next connect, and the messages Java fetches after a connect, an attach
// or an interpreter command.
#pragma once

#include <string>

namespace nativescope {

extern std::string g_specPlatformName;
extern std::string g_lastConnectError;
extern std::string g_lastAttachError;
extern std::string g_lastInterpreterOutput;

}  // namespace nativescope
