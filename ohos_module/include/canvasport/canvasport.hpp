// The C++-only part of canvasport's interface, over the C one in canvasport.h.
#ifndef CANVASPORT_CANVASPORT_HPP
#define CANVASPORT_CANVASPORT_HPP

#include <functional>

#include "canvasport/canvasport.h"

extern "C" {

// Queues the task for the background worker (unmangled name, C++ argument).
CANVASPORT_EXPORT void canvasport_gcd_async(std::function<void()> task);

}  // extern "C"

#endif
