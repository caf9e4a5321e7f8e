// The cipher slot: where the encrypted telnet modes sit under the telnet
// layer. Every byte that leaves passes Encrypt (telnet answers too), every
// received chunk passes Decrypt before the telnet codec sees it, and the
// key-exchange options (38, 104, 220) are handed to KeyExchange whole.
//
// The encrypted modes plug in as one ITelnetCipher (EncryptedTelnetCipher.h)
// that the terminal's wiring root hands to the protocol layer; it takes each
// session's mode from session.Record().ServerType (1: the stream cipher,
// 3: AES) and runs nothing for the other kinds. PlainTelnet
// is the mode of every session while none is plugged in: nothing is
// enciphered and no exchange is taken up.
//
// Life of one telnet session, all on the UI thread except EndSession:
//   StartSession(session)  at the telnet start, before the connect
//   KeyExchange(...)       for each subnegotiation of option 38, 104 or 220
//   Encrypt / Decrypt      for every send and every received chunk
//   EndSession()           at the end of the connection, on the TCP worker,
//                          once no receive or send can run any more
#pragma once

#include <cstdint>
#include <string>

struct SessionParams;

namespace kelvara::protocols {

// The telnet session as a cipher mode sees it. Valid for the whole life of
// the protocol layer, so a mode may keep the reference StartSession gives.
class ICipherSession {
public:
    virtual ~ICipherSession() = default;
    // The live record (ServerType, WindowNumber, ...).
    virtual const SessionParams& Record() = 0;
    // Sends telnet bytes as every telnet byte goes: through Encrypt, then
    // to TCP unit 0. Returns the TCP unit's result.
    virtual int Send(const std::uint8_t* bytes, int length) = 0;
    // Sends the terminal-type answer IAC SB 24 0 <name> IAC SE.
    virtual void SendTerminalType() = 0;
    // The local end of the session's socket: the dotted IPv4 address and the
    // MAC as 12 upper-case hex digits; empty when unknown.
    virtual std::string LocalIp() = 0;
    virtual std::string LocalMac() = 0;
    // The host's choice from option 102: 1 the stream cipher, 0 off.
    virtual std::uint8_t StreamCipherMode() = 0;
    // Gives the link up: nothing more is decoded or answered and the
    // connection is dropped. A mode that cannot run calls it, after its
    // message, rather than let anything go out in plain.
    virtual void GiveLinkUp() = 0;
    // Puts a text of the client's own on the screen: among the plain bytes
    // of the chunk being decoded, at the point the codec has reached, or
    // straight to the screen between chunks.
    virtual void ShowOnScreen(const char* text) = 0;
};

class ITelnetCipher {
public:
    virtual ~ITelnetCipher() = default;

    // Whether a mode can run, as option handling asks it before it offers
    // or answers the options of the AES kind: the AES exchange's negotiated
    // type, 0 while none can run, 1 or 3 once the host agreed to one.
    virtual int AesNegotiatedType() = 0;

    // Send direction: enciphers `length` bytes of `in` into `out` (`out` may
    // be `in`). False, with `out` untouched, while no cipher runs.
    virtual bool Encrypt(const std::uint8_t* in, std::uint8_t* out, int length) = 0;
    // Receive direction: the same for one received chunk, with its own
    // stream or feedback state.
    virtual bool Decrypt(const std::uint8_t* in, std::uint8_t* out, int length) = 0;

    // Set-up: a new telnet session starts (the record's ServerType is
    // final by now); forget the last exchange.
    virtual void StartSession(ICipherSession& session) = 0;
    // Set-up: one complete subnegotiation of option 38, 104 or 220 (IAC IAC
    // undone). Replies go out through the session's Send.
    virtual void KeyExchange(std::uint8_t option, const std::uint8_t* data, int length) = 0;
    // Wipe: the session has ended; keys, stream states, feedback registers
    // and any loaded library are wiped and released.
    virtual void EndSession() = 0;
};

class PlainTelnet final : public ITelnetCipher {
public:
    int AesNegotiatedType() override { return 0; }
    bool Encrypt(const std::uint8_t*, std::uint8_t*, int) override { return false; }
    bool Decrypt(const std::uint8_t*, std::uint8_t*, int) override { return false; }
    void StartSession(ICipherSession&) override {}
    void KeyExchange(std::uint8_t, const std::uint8_t*, int) override {}
    void EndSession() override {}
};

}  // namespace kelvara::protocols
