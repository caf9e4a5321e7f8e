// The encrypted modes plugged into the protocol layer's cipher slot.
#pragma once

#include "terminal/protocols/EncryptedTelnet.h"
#include "terminal/protocols/TelnetCipher.h"

namespace kelvara::protocols {

class EncryptedTelnetCipher final : public ITelnetCipher {
public:
    int AesNegotiatedType() override { return modes_.AesNegotiatedType(); }
    bool Encrypt(const std::uint8_t* in, std::uint8_t* out, int length) override {
        return modes_.Encrypt(in, out, length);
    }
    bool Decrypt(const std::uint8_t* in, std::uint8_t* out, int length) override {
        return modes_.Decrypt(in, out, length);
    }
    // A new session forgets every key of the last one.
    void StartSession(ICipherSession& session) override;
    void KeyExchange(std::uint8_t option, const std::uint8_t* data, int length) override;
    void EndSession() override { modes_.EndSession(); }

    EncryptedTelnet& Modes() { return modes_; }

private:
    EncryptedTelnet modes_;
    ICipherSession* session_ = nullptr;
};

}  // namespace kelvara::protocols
