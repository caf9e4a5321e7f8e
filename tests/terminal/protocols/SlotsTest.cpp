// The two slots of the protocol layer with stand-in plug-ins: the cipher
// slot sees every byte both ways and its session's life, the SSH client slot
// may give the terminal more bytes than came in.
#include <gtest/gtest.h>

#include "tests/terminal/protocols/TelnetFixture.h"

namespace kelvara::protocols {
namespace {

// Standard telnet codes: SB and SE bracket a subnegotiation.
constexpr int IAC = 255, SB = 250, SE = 240, DO = 253, WILL = 251;

// Flips the low bit of every byte both ways once "keyed" by an exchange of
// option 104, and answers that exchange through its host.
class BitFlipCipher : public ITelnetCipher {
public:
    int AesNegotiatedType() override { return 0; }
    bool Encrypt(const std::uint8_t* in, std::uint8_t* out, int length) override { return Flip(in, out, length); }
    // The result turns true only after the key exchange, so bytes before it stay in clear.
    bool HostEnciphers() override { return keyed; }
    bool Decrypt(const std::uint8_t* in, std::uint8_t* out, int length) override { return Flip(in, out, length); }
    void TakeBackDecrypt(const std::uint8_t*, int) override {}  // each byte on its own: nothing to go back to
    void Attach(ITelnetCipherHost& attached) override { host = &attached; }
    // Each session starts unkeyed, and starts counts the calls so the test can check that session
    // start calls this once.
    void StartSession() override {
        keyed = false;
        ++starts;
    }
    // The reply is sent before keyed becomes true, which keeps it in clear; setting the flag first
    // would flip the reply too. The exchange is answered only when the host's stream cipher mode
    // is 1.
    void KeyExchange(std::uint8_t option, const std::uint8_t*, int) override {
        if (option == kOptionStreamCipherKey && host->StreamCipherMode() == 1) {
            const std::uint8_t reply[] = {IAC, SB, 104, 0, 'k', IAC, SE};
            host->Send(reply, sizeof reply);  // still in clear
            keyed = true;
        }
    }
    void EndSession() override {
        keyed = false;
        ++ends;
    }

    ITelnetCipherHost* host = nullptr;
    bool keyed = false;
    int starts = 0;
    int ends = 0;

private:
    // Returning false while unkeyed means no cipher was applied. XOR with 1 undoes itself, so one
    // routine serves both ways: 'o' (0x6F) becomes 0x6E and back again.
    bool Flip(const std::uint8_t* in, std::uint8_t* out, int length) {
        if (!keyed) {
            return false;
        }
        for (int k = 0; k < length; ++k) {
            out[k] = static_cast<std::uint8_t>(in[k] ^ 1);
        }
        return true;
    }
};

// Builds the expected wire form of clear text by applying the same flip as the cipher.
std::string Flipped(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        c = static_cast<char>(c ^ 1);
    }
    return out;
}

// Subnegotiations 102 and 104 produce no terminal text. The 104 exchange keys the cipher, and its
// reply leaves in clear.
TEST_F(TelnetFixture, CipherSlotSeesTheSessionKeysOnExchangeAndThenCarriesEveryByte) {
    BitFlipCipher cipher;
    engine.record.ServerType = kServerStreamCipher;
    std::strcpy(engine.record.AdditionalData, "bpv:1.2");
    layer = std::make_unique<ProtocolLayer>(engine, tcp, &cipher);
    layer->NetworkSessionStart();
    EXPECT_EQ(cipher.starts, 1);
    tcp.Take();

    EXPECT_EQ(Feed(Bytes({IAC, SB, 102, 0, 1, IAC, SE, IAC, SB, 104, 1, IAC, SE})), "");
    EXPECT_TRUE(cipher.keyed);
    EXPECT_EQ(tcp.Take(), Bytes({IAC, SB, 104, 0, 'k', IAC, SE}));

    // Received chunks are deciphered before decoding, answers enciphered.
    EXPECT_EQ(Feed(Flipped("ok" + Bytes({IAC, WILL, 1}))), "ok");
    EXPECT_EQ(tcp.Take(), Flipped(Bytes({IAC, DO, 1})));
    const std::uint8_t typed[] = {'a', '\r'};
    layer->NetworkSendToHost(typed, sizeof typed);
    EXPECT_EQ(tcp.Take(), Flipped(Bytes({'a', '\r', 0})));

    // Ending the session calls EndSession, which clears the key.
    layer->OnConnectionEnded(layer->SessionTag());
    EXPECT_EQ(cipher.ends, 1);
    EXPECT_FALSE(cipher.keyed);
}

using kelvara::testing::EchoingSshClient;

// The client receives "host:port" at start. Two received bytes come back as longer text, and the
// count returned matches the output size. Sends return 0 and pass the bytes unchanged, without CR
// NUL. After the end, a receive returns 0 with nothing produced.
TEST_F(TelnetFixture, SshClientSlotMayGiveMoreThanCameIn) {
    EchoingSshClient ssh;
    engine.record.ConnectionProtocol = kProtocolSsh;
    layer = std::make_unique<ProtocolLayer>(engine, tcp, nullptr, &ssh);
    layer->NetworkSessionStart();
    EXPECT_EQ(ssh.inits, std::vector<std::string>{"host.example:23"});
    ASSERT_EQ(tcp.opens.size(), 1u);

    std::vector<std::uint8_t> received = {1, 2};
    std::vector<std::uint8_t> plain;
    const int count = layer->NetworkReceive(received.data(), static_cast<int>(received.size()), plain);
    EXPECT_EQ(std::string(plain.begin(), plain.end()), "byte 1\r\nbyte 2\r\n");
    EXPECT_EQ(count, static_cast<int>(plain.size()));

    const std::uint8_t typed[] = {'l', 's', '\r'};
    EXPECT_EQ(layer->NetworkSendToHost(typed, sizeof typed), 0);
    EXPECT_EQ(ssh.sent, "ls\r");

    layer->OnConnectionEnded(layer->SessionTag());
    EXPECT_EQ(ssh.ends, 1);
    EXPECT_EQ(layer->NetworkReceive(received.data(), static_cast<int>(received.size()), plain), 0);
    EXPECT_TRUE(plain.empty());
}

// Bytes typed one at a time through the name and password prompts stay with the prompt. Only once
// the state is kLoginConnecting does a later byte reach the SSH client.
TEST_F(TelnetFixture, SshBytesPastTheLoginPromptGoToTheClient) {
    EchoingSshClient ssh;
    engine.record.ConnectionProtocol = kProtocolSsh;
    engine.record.FlagSpecial = kFlagLocalLoginPrompt;
    layer = std::make_unique<ProtocolLayer>(engine, tcp, nullptr, &ssh);
    layer->NetworkSessionStart();
    const std::string typed = "me\rpw\r";
    for (char byte : typed) {
        const std::uint8_t one = static_cast<std::uint8_t>(byte);
        layer->NetworkSendToHost(&one, 1);
    }
    EXPECT_EQ(ssh.sent, "");
    ASSERT_EQ(layer->Login()->state, kLoginConnecting);
    const std::uint8_t more[] = {'x'};
    layer->NetworkSendToHost(more, sizeof more);
    EXPECT_EQ(ssh.sent, "x");
}

}  // namespace
}  // namespace kelvara::protocols
