// The SSH-1 client's slot under the protocol layer. The layer keeps the
// session's life (start, the built-in login prompt, the end of the
// connection) and hands the client what belongs to it. While no client is
// plugged in, nothing of an SSH connection reaches the terminal and typed
// bytes past the login prompt go nowhere.
//
// Life of one SSH session, all on the UI thread except EndSession:
//   InitSession(host, port)  a new session, before the login prompt or the
//                            connect
//   Receive / Send           the connection's bytes both ways
//   EndSession()             at the end of the connection, on the TCP
//                            worker, once no receive or send can run any more
#pragma once

#include <cstdint>
#include <vector>

namespace kelvara::protocols {

class ISshClient {
public:
    virtual ~ISshClient() = default;
    virtual void InitSession(const char* host, std::int16_t port) = 0;
    // Bytes received on TCP unit 0. The plain bytes for the terminal, the
    // texts of the client's own messages among them, are appended to
    // `plain`, which grows as needed: a receive may give more bytes than
    // came in. Returns 0, or -1 when the session failed.
    virtual int Receive(const std::uint8_t* data, int length, std::vector<std::uint8_t>& plain) = 0;
    // Typed bytes once the login prompt has handed over: 0 sent, -1 failed,
    // 1 fewer bytes went out than the packet holds.
    virtual int Send(const std::uint8_t* data, int length) = 0;
    // The connection has ended: packets freed, keys wiped.
    virtual void EndSession() = 0;
};

}  // namespace kelvara::protocols
