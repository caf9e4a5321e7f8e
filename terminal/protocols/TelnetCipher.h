// The cipher slot: where the encrypted telnet modes sit under the telnet
// layer. Every byte that leaves passes Encrypt (telnet answers too), every
// received byte the host enciphered passes Decrypt before the telnet codec
// sees it, and the key-exchange options (38, 104, 220) are handed to
// KeyExchange whole.
//
// The encrypted modes (EncryptedTelnet.h) fill the slot themselves; they
// take each session's mode from the host's Record().ServerType (1: the
// stream cipher, 3: AES) and run nothing for the other kinds. PlainTelnet
// fills it while nothing is plugged in: nothing is enciphered and no
// exchange is taken up.
//
// Life of the slot, all on the UI thread except EndSession:
//   Attach(host)           once, when the protocol layer takes the cipher
//   StartSession()         at each telnet start, before the connect
//   KeyExchange(...)       for each subnegotiation of option 38, 104 or 220
//   Encrypt                for every send
//   ChunkArrives()         for every received chunk; while it is decoded
//                          HostEnciphers, Decrypt, TakeBackDecrypt (below)
//   EndSession()           at the end of the connection, on the TCP worker,
//                          once no receive or send can run any more
#pragma once

#include <cstdint>
#include <string>

struct SessionParams;

namespace kelvara::protocols {

// What the cipher slot reaches through the protocol layer: the telnet
// session it sits under. Valid for the whole life of the layer.
class ITelnetCipherHost {
public:
    virtual ~ITelnetCipherHost() = default;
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

// The slot as the protocol layer calls it.
class ITelnetCipher {
public:
    virtual ~ITelnetCipher() = default;

    // Once, by the one protocol layer the cipher serves: where replies,
    // texts and the session's facts come from.
    virtual void Attach(ITelnetCipherHost& /*host*/) {}

    // Whether a mode can run, as option handling asks it before it offers
    // or answers the options of the AES kind: the AES exchange's negotiated
    // type, 0 while none can run, 1 or 3 once the host agreed to one.
    virtual int AesNegotiatedType() = 0;

    // Send direction: enciphers `length` bytes of `in` into `out` (`out` may
    // be `in`). False, with `out` untouched, while no cipher runs.
    virtual bool Encrypt(const std::uint8_t* in, std::uint8_t* out, int length) = 0;

    // Receive direction, in stream order, with its own stream or feedback
    // state. A host starts or stops enciphering right behind one of its
    // subnegotiations, which may fall anywhere in a received chunk. So the
    // layer calls ChunkArrives() for each chunk and, while it decodes it,
    // asks HostEnciphers() before each stretch and after each subnegotiation;
    // it deciphers enciphered stretches ahead with Decrypt, a window at a
    // time, and where the host stopped inside a window, calls
    // TakeBackDecrypt and takes the rest as it came.
    virtual void ChunkArrives() {}
    // Whether what the host sends from the point of the stream reached so
    // far arrives enciphered.
    virtual bool HostEnciphers() = 0;
    // Deciphers `length` received bytes of `in` into `out` (`out` may be
    // `in`) when the host enciphers. False, with `out` untouched, otherwise.
    virtual bool Decrypt(const std::uint8_t* in, std::uint8_t* out, int length) = 0;
    // The host stopped enciphering inside the bytes the last Decrypt took:
    // only their first `length` were enciphered (`received`: those bytes as
    // they came). The receive state goes back to where they end.
    virtual void TakeBackDecrypt(const std::uint8_t* received, int length) = 0;

    // Set-up: a new telnet session starts (the record's ServerType is
    // final by now); forget every key of the last one.
    virtual void StartSession() = 0;
    // Set-up: one complete subnegotiation of option 38, 104 or 220 (IAC IAC
    // undone). Replies go out through the host's Send.
    virtual void KeyExchange(std::uint8_t option, const std::uint8_t* data, int length) = 0;
    // Wipe: the session has ended; keys, stream states, feedback registers
    // and any loaded library are wiped and released.
    virtual void EndSession() = 0;
};

// The slot's filling while no cipher is plugged in, so the layer never asks
// whether there is one.
class PlainTelnet final : public ITelnetCipher {
public:
    int AesNegotiatedType() override { return 0; }
    bool Encrypt(const std::uint8_t*, std::uint8_t*, int) override { return false; }
    bool HostEnciphers() override { return false; }
    bool Decrypt(const std::uint8_t*, std::uint8_t*, int) override { return false; }
    void TakeBackDecrypt(const std::uint8_t*, int) override {}
    void StartSession() override {}
    void KeyExchange(std::uint8_t, const std::uint8_t*, int) override {}
    void EndSession() override {}
};

}  // namespace kelvara::protocols
