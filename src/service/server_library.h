// The library state the service serves: the one application object of this process and
// the platform under it, whose host controls (client attachments, the virtual devices)
// the service uses.
#pragma once

#include "api/library.h"
#include "frame/app.h"
#include "platform/posix_platform.h"
#include "service/protocol.h"

namespace sorcom::service {

inline PosixPlatform& ServiceHost() { return LibraryPlatform(); }

}  // namespace sorcom::service
