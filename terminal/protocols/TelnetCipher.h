// Where the encrypted telnet modes sit under the telnet layer: every byte
// that leaves passes Encrypt, every received chunk passes Decrypt before the
// parser sees it, and the key-exchange options (38, 104, 220) are handed
// over whole. PlainTelnet is the mode of every session while no cipher is
// plugged in: nothing is enciphered and no exchange is taken up.
#pragma once

#include <cstdint>

namespace kelvara::protocols {

class ProtocolLayer;

class ITelnetCipher {
public:
    virtual ~ITelnetCipher() = default;
    // The AES server kind's negotiated type: 0 none, 1 or 3.
    virtual int AesNegotiatedType() = 0;
    // Enciphers (deciphers) `length` bytes into `out`. False, with `out`
    // untouched, when no cipher runs.
    virtual bool Encrypt(const std::uint8_t* in, std::uint8_t* out, int length) = 0;
    virtual bool Decrypt(const std::uint8_t* in, std::uint8_t* out, int length) = 0;
    // One complete subnegotiation of option 38, 104 or 220.
    virtual void KeyExchange(ProtocolLayer& layer, std::uint8_t option, const std::uint8_t* data,
                             int length) = 0;
    // Telnet start on the AES server kind: forget the last key exchange.
    virtual void ClearAesExchange() = 0;
    // End of a telnet session: wipe keys and stream states of `serverType`.
    virtual void EndSession(int serverType) = 0;
};

class PlainTelnet final : public ITelnetCipher {
public:
    int AesNegotiatedType() override { return 0; }
    bool Encrypt(const std::uint8_t*, std::uint8_t*, int) override { return false; }
    bool Decrypt(const std::uint8_t*, std::uint8_t*, int) override { return false; }
    void KeyExchange(ProtocolLayer&, std::uint8_t, const std::uint8_t*, int) override {}
    void ClearAesExchange() override {}
    void EndSession(int) override {}
};

}  // namespace kelvara::protocols
