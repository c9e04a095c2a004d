#pragma once

namespace Platform {

/// SIGTERM, SIGINT and SIGHUP turned into bytes on a pipe, so that an event loop ends
/// the program in order (its own quit path, files and sockets cleaned up) instead of the
/// default immediate exit. The handler only writes the signal number to the pipe, which
/// is all a handler may safely do; programs it starts get the default handlers back at
/// exec, as for any caught signal.
namespace TerminationSignals {

/// Installs the handlers once per process and returns the pipe's read end
/// (non-blocking, close-on-exec); -1 when the pipe cannot be made, in which case the
/// signals keep their default action. Later calls return the same descriptor.
int install();

/// The next signal number waiting on `fd`, or 0 when none is waiting.
int take(int fd);

}  // namespace TerminationSignals

}  // namespace Platform
