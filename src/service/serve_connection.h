// The life of one accepted connection: the peer's credentials and hello are checked
// (same user, the pid the kernel reports, the same protocol and export list), the
// connection joins its program, and it is served until it ends: a calls connection by
// reading and running call after call on this thread, an events connection by handing
// each frame to the callback waiting on top. Then it leaves its program.
#pragma once

namespace sorcom::service {

// Serves the accepted socket `fd` on this thread until the connection ends; the
// descriptor is closed with the connection's last reference.
void ServeConnection(int fd);

}  // namespace sorcom::service
