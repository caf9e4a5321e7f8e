/*
 * Connects the encrypted telnet modes to the protocol layer's cipher slot by giving them a view of
 * the current session. StartSession remembers the session and wipes the modes' keys. Each
 * KeyExchange wraps that session in a short-lived SessionLink and passes the subnegotiation on.
 */
#include "terminal/protocols/EncryptedTelnetCipher.h"

#include "platform/MessageBox.h"
#include "sessionobjects/settingdata/SessionParams.h"

namespace kelvara::protocols {

namespace {

constexpr const char* kTelnetCaption = "kelv-telnet";

// The telnet session as the encrypted modes see it.
class SessionLink final : public IEncryptionLink {
public:
    explicit SessionLink(ICipherSession& session) : session_(session) {}

    int ServerType() override { return session_.Record().ServerType; }
    std::uint8_t StreamCipherMode() override { return session_.StreamCipherMode(); }
    // Joined with dots: window 3 gives "<ip>.3.<mac>". This is the identity text the stream mode
    // derives its wrapping key from.
    std::string LocalIdentityText() override {
        return session_.LocalIp() + "." + std::to_string(WindowNumber()) + "." + session_.LocalMac();
    }
    int WindowNumber() override { return session_.Record().WindowNumber; }
    void Send(const std::uint8_t* bytes, std::size_t length) override {
        session_.Send(bytes, static_cast<int>(length));
    }
    void SendTerminalType() override { session_.SendTerminalType(); }
    void FailEncryptedSession(const char* message) override {
        // The message box is shown before the link is given up, so the user sees why the session
        // ended.
        platform::ShowMessageBox(message, kTelnetCaption, platform::kMbOk);
        session_.GiveLinkUp();
    }
    void ShowOnScreen(const char* text) override { session_.ShowOnScreen(text); }

private:
    ICipherSession& session_;
};

}  // namespace

void EncryptedTelnetCipher::StartSession(ICipherSession& session) {
    session_ = &session;
    modes_.EndSession();
}

void EncryptedTelnetCipher::KeyExchange(std::uint8_t option, const std::uint8_t* data, int length) {
    // Key exchanges that arrive before any StartSession are dropped.
    if (session_ == nullptr) {
        return;
    }
    SessionLink link(*session_);
    modes_.KeyExchange(link, option, data, length);
}

}  // namespace kelvara::protocols
