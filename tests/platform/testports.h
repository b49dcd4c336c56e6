// Loopback ports for network tests.
#pragma once

namespace glanoir {

// A TCP port of 127.0.0.1 that nothing listened on a moment ago (0 when none was found).
// Handy both for a server that binds it next and for a connection meant to be refused.
[[nodiscard]] int UnusedLoopbackPort();

// True when a TCP connection to 127.0.0.1 on the port is accepted.
[[nodiscard]] bool LoopbackAccepts(int port);

}  // namespace glanoir
