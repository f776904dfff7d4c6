/*
 * Defines the shared session texts; the platform name starts as "remote-ohos".
 */
#include "wrapper/session_messages.h"

namespace nativescope {

std::string g_specPlatformName = "remote-ohos";
std::string g_lastConnectError;
std::string g_lastAttachError;
std::string g_lastInterpreterOutput;

}  // namespace nativescope
