// The hooks the service installs in its library: the message pump, the two prompts and
// the window procedure of every client window, each sent to the client it belongs to.
// The pump and the prompts go to the program whose call is running; a window's messages
// to the program that made the window (on the running call's connection when that
// program's call is running, else on its events connection). A callback that cannot go
// (no such hook in the client, the connection out of step) takes its safe answer.
#pragma once

#include <cstdint>

namespace sorcom::service {

// Installs the hooks in the library of this process (made then, when it is not yet).
void InstallServiceHooks();

// The window procedure of every window a client makes through the service.
intptr_t ServiceWindowProc(uint16_t window, uint16_t message, uint16_t wparam, intptr_t lparam,
                           void* user);

}  // namespace sorcom::service
