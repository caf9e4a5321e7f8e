// The SSH-1 client's slot under the protocol layer. The layer keeps the
// session's life (start, the built-in login prompt, the end of the
// connection) and hands the client what belongs to it. While no client is
// plugged in, nothing of an SSH connection reaches the terminal and typed
// bytes past the login prompt go nowhere.
//
// Life of one SSH session, all on the UI thread:
//   Attach(host)             once, when the layer takes the client
//   InitSession(host, port)  a new session, before the login prompt or the
//                            connect
//   HostConnecting()         the connect command went out: the host's time
//                            to answer starts
//   Receive / Send           the connection's bytes both ways
//   CheckTimeLimit()         now and then (the window's timer): a host that
//                            stalls a step of the exchange loses the link
//   EndSession()             at the end of the connection, once no receive
//                            or send can run any more
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "terminal/protocols/LocalLogin.h"

struct SessionParams;

namespace kelvara::protocols {

// What the client reaches through the layer; Echo shows bytes on the
// screen as if the host had sent them.
class ISshClientHost : public IPromptEcho {
public:
    virtual const SessionParams& Record() = 0;
    // Sends on TCP unit 0: the count of bytes taken, 0 or less when none.
    virtual int SendToHost(const std::uint8_t* bytes, int length) = 0;
    // Closes TCP unit 0.
    virtual void CloseHostConnection() = 0;
    // The local hardware address as hexadecimal text; empty when there is
    // none (a loopback connection).
    virtual std::string LocalMac() = 0;
    virtual std::string TerminalName(int emulationType) = 0;
    // The user name, password and attempt of the session, typed at the
    // built-in prompt or at the client's own prompts.
    virtual LocalLoginSession& LoginFields() = 0;
    // A refused password at the built-in prompt: the next key asks for the
    // password again on a fresh connection.
    virtual void AskPasswordAgain() = 0;
};

class ISshClient {
public:
    virtual ~ISshClient() = default;
    virtual void Attach(ISshClientHost& /*host*/) {}
    virtual void InitSession(const char* host, std::int16_t port) = 0;
    virtual void HostConnecting() {}
    // Bytes received on TCP unit 0. The plain bytes for the terminal, the
    // texts of the client's own messages among them, are appended to
    // `plain`, which grows as needed: a receive may give more bytes than
    // came in. Returns 0, or -1 when the session failed.
    virtual int Receive(const std::uint8_t* data, int length, std::vector<std::uint8_t>& plain) = 0;
    // Typed bytes once the login prompt has handed over: 0 sent, -1 failed,
    // 1 fewer bytes went out than the packet holds.
    virtual int Send(const std::uint8_t* data, int length) = 0;
    virtual void CheckTimeLimit() {}
    // The connection has ended: packets freed, keys wiped.
    virtual void EndSession() = 0;
};

}  // namespace kelvara::protocols
