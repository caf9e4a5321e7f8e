// The SSH-1 client in the protocol layer against the test host: login
// through the built-in prompt and through the client's own prompts, the
// cipher choice, data both ways, exit status; every step given a wrong
// packet, a stalled host, hostile packets.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string_view>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "support/ProtocolFakes.h"
#include "support/Ssh1Peer.h"
#include "terminal/protocols/ProtocolLayer.h"
#include "terminal/protocols/SshClient.h"

namespace kelvara::protocols {
namespace {

using testing::Ssh1Peer;

// Packets joined in the order written (a braced list is evaluated left to
// right), so each is enciphered after the one before it.
std::string Cat(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& part : parts) out += part;
    return out;
}

class SshClientFixture : public ::testing::Test {
protected:
    // Members are built in declaration order, so boxes exists before sinkScope_ points the message
    // sink at it. Because destruction runs in reverse, layer and peer are destroyed before the
    // scope ends, and any box raised during their teardown is still recorded.
    SshClientFixture() : sinkScope_(&boxes) {
        testing::SetUpNetworkRecord(engine, tcp, kProtocolSsh, "127.0.0.1", 22);
        SessionParams& r = engine.record;
        r.WindowNumber = 3;
        r.EmulationType = 1;
        r.FlagSpecial = kFlagLocalLoginPrompt;
        // The clock member already exists when the body runs; the destructor clears it again so no
        // later code reads a destroyed clock.
        platform::SetClock(&clock);
    }
    ~SshClientFixture() override { platform::SetClock(nullptr); }

    // Replacing the unique_ptr drops the previous scripted host, so each loop case talks to a new
    // peer.
    void MakePeer(const Ssh1Peer::Script& script) { peer = std::make_unique<Ssh1Peer>(script); }

    // Keystrokes go through the layer's send path, which feeds both the login prompts and the
    // interactive session; the size is narrowed to int for that call.
    void Type(const std::string& bytes) {
        layer->NetworkSendToHost(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
    }

    // NetworkReceive returns how many plaintext bytes it put in plain, and the assertion holds it
    // to the vector's size. The bytes are then appended in arrival order, so shown is the screen
    // text across every call.
    void Deliver(const std::string& bytes) {
        std::vector<std::uint8_t> buffer(bytes.begin(), bytes.end());
        std::vector<std::uint8_t> plain;
        const int count = layer->NetworkReceive(buffer.data(), static_cast<int>(buffer.size()), plain);
        ASSERT_EQ(static_cast<std::size_t>(count), plain.size());
        shown.append(plain.begin(), plain.end());
    }

    // The host's bytes in, the client's answers to the host, until one side
    // has nothing more to say.
    void Converse(std::string fromHost) {
        // Each turn delivers the host's bytes, then gives the peer everything the client wrote to
        // the link; the peer's answer is the next turn's input. The loop stops when the peer has
        // nothing to say, or after 50 turns, so a pair that keeps answering each other cannot hang
        // the test.
        for (int turn = 0; turn < 50 && !fromHost.empty(); ++turn) {
            Deliver(fromHost);
            fromHost = peer->Feed(tcp.Take());
        }
    }

    // Starts the layer; with the built-in prompt the user types the name and
    // password first.
    void Connect(const std::string& password = "secret") {
        // A new layer per call, while the SshClient member stays the same object, so repeated
        // logins in one test rely on the client starting over with each new layer.
        layer = std::make_unique<ProtocolLayer>(engine, tcp, nullptr, &ssh);
        layer->NetworkSessionStart();
        // With the built-in prompt, name and password are typed before anything arrives from the
        // host; the default "secret" is the password the peer's default script accepts, since
        // "wrong" is refused.
        if ((engine.record.FlagSpecial & kFlagLocalLoginPrompt) != 0) {
            Type("me\r");
            Type(password + "\r");
        }
        // Exactly one open of the link, checked after any typing at the built-in prompt.
        ASSERT_EQ(tcp.opens.size(), 1u);
    }

    // An empty script is the peer's default host; Converse then runs the whole exchange from the
    // peer's greeting until one side stops.
    void Login(const Ssh1Peer::Script& script = {}, const std::string& password = "secret") {
        MakePeer(script);
        Connect(password);
        Converse(peer->Greeting());
    }

    platform::RecordingMessageSink boxes;
    platform::ScopedMessageSink sinkScope_;
    platform::ManualClock clock;
    testing::RecordingProtocolEngine engine;
    testing::RecordingTcpLink tcp;
    SshClient ssh;
    std::unique_ptr<ProtocolLayer> layer;
    std::unique_ptr<Ssh1Peer> peer;
    std::string shown;
};

// ---------------------------------------------------------------------------
// Sessions that work

class VersionFixture : public SshClientFixture, public ::testing::WithParamInterface<const char*> {};

// Each listed server version must reach the interactive state, and the client announces itself as
// 1.5 regardless of the server version.
TEST_P(VersionFixture, LoginPtyShellDataAndExitStatus) {
    Ssh1Peer::Script script;
    script.version = GetParam();
    Login(script);
    ASSERT_EQ(ssh.State(), kSshInteractive) << shown;
    EXPECT_EQ(peer->clientVersion, "SSH-1.5-OrdaMiniSSH_3.9p1");
    // The bind info is the hardware address 00 11 22 AA BB CC, the one the bind-check failure text
    // shows, split into its high 16 bits (0x0011) and low 32 bits (0x22AABBCC), followed by the
    // window number 3 set in the fixture.
    EXPECT_EQ(peer->bindInfo, (std::vector<std::uint32_t>{0x0011, 0x22AABBCC, 3}));
    EXPECT_EQ(peer->clientCipher, kCipherAes128Cfb);
    EXPECT_EQ(peer->clientFlags, 3u);
    EXPECT_EQ(peer->user, "me");
    // 0x40000 is 262144, the same upper bound the packet layer puts on a packet's length.
    EXPECT_EQ(peer->maxPacket, 0x40000u);
    EXPECT_EQ(peer->terminalName, "vt220");
    EXPECT_EQ(peer->ptySizes, (std::vector<std::uint32_t>{24, 80, 0, 0}));
    EXPECT_EQ(peer->badChecks, 0);
    // Only host output reaches shown; the built-in prompt's text goes to engine.echoed instead.
    EXPECT_EQ(shown, "\n\rwelcome\r\n$ ");
    // Six asterisks, one for each letter of "secret".
    EXPECT_NE(engine.echoed.find("login as: me\n\rPassword: ******\n\r"), std::string::npos);

    // The peer echoes typed input unless its script turns echoInput off, which is why "ls\r" also
    // appears in shown.
    Type("ls\r");
    Converse(peer->Feed(tcp.Take()));
    EXPECT_EQ(peer->typed, "ls\r");
    EXPECT_EQ(shown, "\n\rwelcome\r\n$ ls\r");

    // Exit status 7 is confirmed to the host once and reported in shown, with no box.
    Converse(peer->ExitStatus(7));
    EXPECT_EQ(ssh.ExitCode(), 7);
    EXPECT_EQ(peer->exitConfirmations, 1);
    EXPECT_NE(shown.find("\n\rThe connection was disconnected with exit code 7 from the server\n\r"),
              std::string::npos);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// 1.99 and 1.3 are accepted along with 1.5; 2.0 is refused in the next test.
INSTANTIATE_TEST_SUITE_P(ServerVersions, VersionFixture, ::testing::Values("1.5", "1.99", "1.3"));

// Refusal shows one box naming both versions under the client's caption, writes the step's text to
// shown, and closes the link once.
TEST_F(SshClientFixture, VersionTwoIsRefusedWithTheBoxAndTheStepText) {
    Ssh1Peer::Script script;
    script.version = "2.0";
    Login(script);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Protocol versions differ (C-S): 1.5 vs. 2.0");
    EXPECT_EQ(boxes.Boxes()[0].caption, "quelt-ssh");
    EXPECT_EQ(shown, "The ssh version negotiation failed. Disconnected from the server.\n\r");
    EXPECT_EQ(tcp.closes, 1);
    EXPECT_EQ(ssh.State(), kSshClosed);
}

// The bad identification is delivered directly, without the peer, so the link gets nothing at all.
TEST_F(SshClientFixture, UnreadableIdentificationIsRefusedWithTheBoxAndTheStepText) {
    MakePeer({});
    Connect();
    Deliver("SSH-one.five-x\r\n");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Bad remote protocol version identification: 'SSH-one.five-x'");
    EXPECT_EQ(shown, "The ssh version negotiation failed. Disconnected from the server.\n\r");
    EXPECT_EQ(ssh.State(), kSshClosed);
    // No packet before the identification: the link is closed without one.
    EXPECT_EQ(tcp.sent, "");
}

// Lines before the identification are skipped, including one of 300 bytes and one of 255 bytes.
TEST_F(SshClientFixture, BannerLinesEvenOverLongOnesArePassedOver) {
    Ssh1Peer::Script script;
    script.banner = "Welcome to the host\r\n" + std::string(300, 'b') + "\n" + std::string(255, 'c');
    script.banner += "\n";
    Login(script);
    EXPECT_EQ(ssh.State(), kSshInteractive) << shown;
}

// With the flag cleared, the client writes its own prompts into shown after the greeting and reads
// the answers from typed bytes.
TEST_F(SshClientFixture, WithoutTheBuiltInPromptTheClientAsksForNameAndPassword) {
    engine.record.FlagSpecial = 0;
    Login();
    ASSERT_EQ(ssh.State(), kSshUserRequested);
    EXPECT_EQ(shown, "\n\rlogin as: ");
    // The backspace removes the second x and is echoed as back, space, back; Enter is echoed as
    // \n\r. The name sent is therefore "mx".
    Type("mx\bx\r");
    EXPECT_EQ(engine.echoed, "mx\b \bx\n\r");
    Converse(peer->Feed(tcp.Take()));
    ASSERT_EQ(ssh.State(), kSshPasswordRequested);
    EXPECT_EQ(shown, "\n\rlogin as: Password: ");
    Type("wrong\r");
    // A refused password asks again in place, and the state stays at the password request.
    Converse(peer->Feed(tcp.Take()));
    EXPECT_EQ(ssh.State(), kSshPasswordRequested);
    EXPECT_EQ(shown, "\n\rlogin as: Password: Failed, please try again!\n\rPassword: ");
    Type("secret\r");
    Converse(peer->Feed(tcp.Take()));
    EXPECT_EQ(ssh.State(), kSshInteractive);
    EXPECT_EQ(peer->user, "mx");
    EXPECT_NE(engine.echoed.find("******\n\r"), std::string::npos);
}

// Each of the three attempts is refused; the third closes the session with the login-limit text.
TEST_F(SshClientFixture, ThirdRefusedPasswordEndsTheSession) {
    engine.record.FlagSpecial = 0;
    Login();
    Type("me\r");
    Converse(peer->Feed(tcp.Take()));
    for (int attempt = 0; attempt < 3; ++attempt) {
        Type("nope\r");
        Converse(peer->Feed(tcp.Take()));
    }
    EXPECT_EQ(ssh.State(), kSshClosed);
    EXPECT_NE(shown.find("You have surpassed the login limits, Permission denied!\n\r"), std::string::npos);
}

// At the built-in prompt the password is typed before the connection, so a refusal closes the link
// and sets retry in the layer's login memory, letting the next connection ask again.
TEST_F(SshClientFixture, RefusedPasswordAtTheBuiltInPromptAsksAgainOnAFreshConnection) {
    Login({}, "wrong");
    EXPECT_EQ(ssh.State(), kSshClosed);
    EXPECT_EQ(shown, "Failed, please try again!\n\rPassword: ");
    EXPECT_EQ(tcp.closes, 1);
    EXPECT_TRUE(layer->LoginMemory().retry);
}

// Forty bytes with no Enter overrun the name field. The session closes with the user step's text
// (1), and the recorded length stays within kLoginFieldSize.
TEST_F(SshClientFixture, OwnPromptFieldsAreBounded) {
    engine.record.FlagSpecial = 0;
    Login();
    Type(std::string(40, 'u'));
    EXPECT_EQ(ssh.State(), kSshClosed);
    EXPECT_NE(engine.echoed.find("The user authorization negotiation failed (1). Disconnected from the server.\n\r"),
              std::string::npos);
    EXPECT_LE(layer->Login()->userLength, kLoginFieldSize);
}

// Thirty-three bytes with no Enter overrun the password field, which closes with the password
// step's text (2).
TEST_F(SshClientFixture, OwnPasswordFieldIsBounded) {
    engine.record.FlagSpecial = 0;
    Login();
    Type("me\r");
    Converse(peer->Feed(tcp.Take()));
    Type(std::string(33, 'p'));
    EXPECT_EQ(ssh.State(), kSshClosed);
    EXPECT_NE(
        engine.echoed.find("The password authorization negotiation failed (2). Disconnected from the server.\n\r"),
        std::string::npos);
}

// Worked cases: an empty, a one-byte and a 31-byte password are each padded to 32 bytes, and the
// field holds the password followed by zero bytes.
TEST_F(SshClientFixture, PasswordIsZeroPaddedToTheNextMultipleOf32) {
    const struct {
        std::string password;
        std::size_t sent;
    } cases[] = {{"", 32}, {"a", 32}, {std::string(31, 'x'), 32}};
    for (const auto& c : cases) {
        // Login replaces only peer and layer, so the link record and shown are reset by hand for
        // each case.
        tcp = testing::RecordingTcpLink{};
        shown.clear();
        Ssh1Peer::Script script;
        script.password = c.password;
        Login(script, c.password);
        EXPECT_EQ(peer->passwordField.size(), c.sent) << c.password.size();
        EXPECT_EQ(peer->passwordField, c.password + std::string(c.sent - c.password.size(), '\0'));
        EXPECT_EQ(ssh.State(), kSshInteractive);
    }
}

// A user who needs no password sends no password field. The peer also records no packet size (0),
// unlike the 0x40000 of a password login.
TEST_F(SshClientFixture, UserWithoutPasswordGoesStraightToThePty) {
    Ssh1Peer::Script script;
    script.userNeedsPassword = false;
    Login(script);
    EXPECT_EQ(ssh.State(), kSshInteractive);
    EXPECT_TRUE(peer->passwordField.empty());
    EXPECT_EQ(peer->maxPacket, 0u);
}

// Message 46's choice against the host's cipher mask.
TEST_F(SshClientFixture, CipherChoiceTable) {
    const struct {
        const char* what;
        std::uint32_t choice;
        std::uint32_t mask;
        int cipher;  // -1: refused
        const char* box;
        const char* notice;
    } cases[] = {
        {"AES asked and offered", 1, 0x101, kCipherAes128Cfb, nullptr, nullptr},
        {"none asked, AES offered: AES all the same", 0, 0x101, kCipherAes128Cfb, nullptr, nullptr},
        {"AES only", 0, 0x100, kCipherAes128Cfb, nullptr, nullptr},
        {"none asked, only none offered", 0, 0x001, kCipherNone, nullptr,
         "Warning: the server chose cipher \"none\"; this session is not encrypted.\n\r"},
        {"AES asked, not offered", 1, 0x001, -1, "Selected cipher type orda_aes128_cfb not supported by server.",
         nullptr},
        {"nothing offered", 0, 0x000, -1, "Selected cipher type none not supported by server.", nullptr},
    };
    // choice is what the host's message 46 asks for (0 none, 1 AES, by the case names); mask 0x001
    // offers none and 0x100 offers AES. When AES is offered the client takes it even if none was
    // asked. None is taken only when it is all that is offered, with a warning in shown. Otherwise
    // a box names the asked cipher and the session closes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty link record, no boxes and an empty screen, since Login
        // does not clear them.
        tcp = testing::RecordingTcpLink{};
        boxes.Clear();
        shown.clear();
        Ssh1Peer::Script script;
        script.cipherChoice = c.choice;
        script.cipherMask = c.mask;
        Login(script);
        if (c.cipher < 0) {
            EXPECT_EQ(ssh.State(), kSshClosed);
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_EQ(boxes.Boxes()[0].text, c.box);
            EXPECT_EQ(shown, "The cipher key negotiation failed (1). Disconnected from the server.\n\r");
            continue;
        }
        EXPECT_EQ(ssh.State(), kSshInteractive);
        EXPECT_EQ(ssh.CipherNumber(), c.cipher);
        EXPECT_EQ(peer->clientCipher, c.cipher);
        // The warning appears exactly when the case lists a notice.
        EXPECT_EQ(shown.find("Warning") != std::string::npos, c.notice != nullptr);
        EXPECT_TRUE(boxes.Boxes().empty());
    }
}

// Without ORDA_CRYPT the client finds out before it sends the session key,
// so the host, still without a cipher, reads why the client leaves.
TEST_F(SshClientFixture, CipherThatCannotBeSetUpIsReported) {
    // The loader returns no library, so AES cannot be set up. The previous loader is restored
    // right after Login, before any assertion can leave the test early, so later tests get it
    // back.
    const AesLibraryLoader before = SetAesLibraryLoader([]() -> const AesLibrary* { return nullptr; });
    Login();
    SetAesLibraryLoader(before);
    const std::string text = "The cipher key negotiation failed (1). Disconnected from the server.\n\r";
    EXPECT_EQ(ssh.State(), kSshClosed);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find("orda_aes128_cfb could not be set up"), std::string::npos);
    EXPECT_EQ(shown, text);
    // The host got only 45, 14 and 1, so no session key went out. Zero bad checks shows the
    // DISCONNECT reached the host in a form it could read.
    EXPECT_EQ(peer->received, (std::vector<int>{45, 14, 1})) << "no session key went out";
    EXPECT_EQ(peer->disconnectText, text);
    EXPECT_EQ(peer->badChecks, 0);
    EXPECT_EQ(tcp.closes, 1);
}

// 100000 bytes go out as three packets of 32768 (98304 bytes) and one of 1696. The marked first
// and last bytes make any reordering show in typed, and with echo off the peer sends nothing back.
TEST_F(SshClientFixture, PasteGoesOutInWholePacketsOfAtMost32KiB) {
    Login();
    peer->script.echoInput = false;
    std::string paste(100000, 'p');
    paste[0] = 'A';
    paste.back() = 'Z';
    Type(paste);
    peer->Feed(tcp.Take());
    ASSERT_EQ(peer->stdinPackets.size(), 4u);
    EXPECT_EQ(peer->stdinPackets[0].size(), 32768u);
    EXPECT_EQ(peer->stdinPackets[3].size(), 100000u - 3 * 32768u);
    EXPECT_EQ(peer->typed, paste);
}

// ---------------------------------------------------------------------------
// Every step given a packet it does not expect ends with its own text

TEST_F(SshClientFixture, EachStepGivenAWrongPacketEndsWithItsText) {
    // Each case lets the host answer normally up to the client's message holdAfter and then go
    // quiet, leaving the client waiting in state; a type 32 packet is then delivered as the
    // unexpected one. Only the cipher-choice case sends the host's 14 first, which moves the
    // client past the bind check it would otherwise wait in.
    const struct {
        const char* what;
        int holdAfter;       // the client's message after which the host goes quiet
        bool sendSuccess;    // the host's 14 before the wrong packet
        int state;
        const char* text;
    } cases[] = {
        {"bind check", 45, false, kSshBindCheck, "Failed to match WinNo[3] and Mac[001122AABBCC].\n\r"},
        {"cipher choice", 45, true, kSshCipherChoice,
         "The cipher method negotiation failed (1). Disconnected from the server.\n\r"},
        {"public key", 14, false, kSshPublicKey,
         "The cipher method negotiation failed (3). Disconnected from the server.\n\r"},
        {"session key sent", 3, false, kSshSessionKeySent,
         "The cipher key negotiation failed (2). Disconnected from the server.\n\r"},
        {"user sent", 4, false, kSshUserSent,
         "The user authorization negotiation failed (2). Disconnected from the server.\n\r"},
        {"password sent", 9, false, kSshPasswordSent,
         "The password authorization negotiation failed (4), Permission denied!\n\r"},
        {"packet size sent", 38, false, kSshPacketSizeSent,
         "The packet size negotiation failed (2). Disconnected from the server.\n\r"},
        {"pty requested", 10, false, kSshPtyRequested,
         "The packet size negotiation failed (4). Disconnected from the server.\n\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tcp = testing::RecordingTcpLink{};
        shown.clear();
        boxes.Clear();
        MakePeer({});
        peer->holdAfter = c.holdAfter;
        Connect();
        Converse(peer->Greeting());
        if (c.sendSuccess) {
            Deliver(peer->Packet(14, ""));
        }
        // Confirms the step the client is waiting in before the wrong packet arrives.
        ASSERT_EQ(ssh.State(), c.state) << shown;
        shown.clear();
        // Discards what the client has sent so far, so the later Feed sees only what the wrong
        // packet makes the client send.
        tcp.Take();
        Deliver(peer->Packet(32, ""));
        EXPECT_EQ(shown, c.text);
        EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes()[0].text;
        EXPECT_EQ(ssh.State(), kSshClosed);
        EXPECT_EQ(tcp.closes, 1);
        // The host is told why, in a DISCONNECT it can read.
        peer->Feed(tcp.Take());
        EXPECT_EQ(peer->received.back(), 1);
    }
}

// Holding after 10 makes the 15 a refused pty, which closes with (3). Holding after 38 makes it a
// refused packet size, after which the session still reaches the interactive state.
TEST_F(SshClientFixture, PtyRefusedAndShellRefused) {
    const struct {
        int holdAfter;
        int reply;
        const char* text;
    } cases[] = {
        {10, 15, "The packet size negotiation failed (3). Disconnected from the server.\n\r"},
        {38, 15, nullptr},  // a refused packet size still goes on to the pty
    };
    for (const auto& c : cases) {
        tcp = testing::RecordingTcpLink{};
        shown.clear();
        MakePeer({});
        peer->holdAfter = c.holdAfter;
        Connect();
        Converse(peer->Greeting());
        shown.clear();
        Converse(peer->Packet(c.reply, ""));
        EXPECT_TRUE(boxes.Boxes().empty());
        if (c.text != nullptr) {
            EXPECT_EQ(shown, c.text);
            EXPECT_EQ(ssh.State(), kSshClosed);
        } else {
            EXPECT_EQ(ssh.State(), kSshInteractive);
        }
    }
}

TEST_F(SshClientFixture, TruncatedPublicKeyIsRefused) {
    MakePeer({});
    peer->holdAfter = 14;
    Connect();
    Converse(peer->Greeting());
    ASSERT_EQ(ssh.State(), kSshPublicKey);
    // Anti-spoofing bytes and a server key of 512 bits cut short.
    Deliver(peer->Packet(2, "cookie!!" + Ssh1Peer::Be32(512) + std::string("\x00\x11\x01\x00\x01\x02\x00", 7)));
    // After the 8 cookie bytes and the 512-bit size come the exponent 0x10001 in bignum form (00
    // 11 01 00 01, as the packet test encodes it) and a modulus header 02 00 announcing 512 bits
    // with no bytes after it. The key cannot be read, and no auth mask is taken from the packet.
    EXPECT_EQ(shown, "The cipher key negotiation failed (1). Disconnected from the server.\n\r");
    EXPECT_EQ(ssh.ServerAuthMask(), 0);
    EXPECT_EQ(ssh.State(), kSshClosed);
}

// ---------------------------------------------------------------------------
// Steps that wait for the host end on the steady clock

TEST_F(SshClientFixture, SilentHostEndsTheVersionExchangeOnTheTimeLimit) {
    MakePeer({});
    Connect();
    // One millisecond short of the limit keeps the step; adding the last millisecond reaches
    // kSshStepTimeLimitMs exactly and closes it.
    clock.monotonicMs += kSshStepTimeLimitMs - 1;
    layer->CheckTimeLimits();
    EXPECT_EQ(ssh.State(), kSshVersionExchange);
    clock.monotonicMs += 1;
    layer->CheckTimeLimits();
    EXPECT_EQ(ssh.State(), kSshClosed);
    const std::string text = "The ssh version negotiation is timeout. Disconnected from the server.\n\r";
    ASSERT_GE(engine.echoed.size(), text.size());
    // The timeout text is the last thing echoed.
    EXPECT_EQ(engine.echoed.substr(engine.echoed.size() - text.size()), text);
    EXPECT_EQ(tcp.closes, 1);
}

// Twenty limits pass at the built-in prompt without a timeout, and the check right after the
// password still leaves the version exchange open. The time the user spends before the connect
// does not count toward the step.
TEST_F(SshClientFixture, TimeAtTheBuiltInPromptBeforeTheConnectIsTheUsers) {
    layer = std::make_unique<ProtocolLayer>(engine, tcp, nullptr, &ssh);
    layer->NetworkSessionStart();
    clock.monotonicMs += 10 * kSshStepTimeLimitMs;
    layer->CheckTimeLimits();
    EXPECT_EQ(ssh.State(), kSshVersionExchange);
    Type("me\r");
    clock.monotonicMs += 10 * kSshStepTimeLimitMs;
    Type("secret\r");
    layer->CheckTimeLimits();
    EXPECT_EQ(ssh.State(), kSshVersionExchange);
    EXPECT_EQ(tcp.closes, 0);
    EXPECT_EQ(engine.echoed.find("timeout"), std::string::npos);
}

// Thirty receives of 1000 bytes with no line end, one second apart, close the session without
// CheckTimeLimits ever being called. The limit is checked as bytes arrive, so an identification
// that never ends cannot hold the step open.
TEST_F(SshClientFixture, EndlessBannerEndsOnTheTimeLimit) {
    MakePeer({});
    Connect();
    for (int k = 0; k < 30; ++k) {
        Deliver(std::string(1000, 'x'));
        clock.monotonicMs += 1000;
    }
    EXPECT_EQ(ssh.State(), kSshClosed);
    EXPECT_EQ(shown, "The ssh version negotiation is timeout. Disconnected from the server.\n\r");
}

// With no hardware address the client says it sent no bind information and waits in the bind check
// until the limit. The failure text then shows twelve spaces where the address would be.
TEST_F(SshClientFixture, NoHardwareAddressSaysSoAndTheBindCheckEndsOnTheTimeLimit) {
    tcp.mac = "";
    MakePeer({});
    Connect();
    Converse(peer->Greeting());
    ASSERT_EQ(ssh.State(), kSshBindCheck);
    EXPECT_NE(shown.find("its bind information was not sent"), std::string::npos);
    clock.monotonicMs += kSshStepTimeLimitMs;
    layer->CheckTimeLimits();
    EXPECT_EQ(ssh.State(), kSshClosed);
    EXPECT_NE(engine.echoed.find("Failed to match WinNo[3] and Mac[            ].\n\r"), std::string::npos);
}

// A host that does not require the bind reaches the interactive state with no bind info sent.
TEST_F(SshClientFixture, HostThatDoesNotNeedTheBindGoesOnWithoutIt) {
    tcp.mac = "";
    Ssh1Peer::Script script;
    script.requireBind = false;
    Login(script);
    EXPECT_EQ(ssh.State(), kSshInteractive);
    EXPECT_TRUE(peer->bindInfo.empty());
}

// The client's own name prompt has no time limit: ten limits pass and the state is unchanged.
TEST_F(SshClientFixture, UserTypingTakesAsLongAsItTakes) {
    engine.record.FlagSpecial = 0;
    Login();
    ASSERT_EQ(ssh.State(), kSshUserRequested);
    clock.monotonicMs += 10 * kSshStepTimeLimitMs;
    layer->CheckTimeLimits();
    EXPECT_EQ(ssh.State(), kSshUserRequested);
}

// ---------------------------------------------------------------------------
// The interactive session

TEST_F(SshClientFixture, DisconnectAndDebugTextsShowWithoutTheirLength) {
    Login();
    shown.clear();
    // Each text follows a 4-byte length that is not shown; Cat keeps the two packets in cipher
    // order.
    Converse(Cat({peer->Packet(36, Ssh1Peer::Be32(5) + "debug"), peer->Packet(1, Ssh1Peer::Be32(3) + "bye")}));
    EXPECT_EQ(shown, "debugbye");
}

TEST_F(SshClientFixture, FailureEndsTheSessionKeepingOutputAlreadyProduced) {
    Login();
    shown.clear();
    // A failure in the interactive session shows the output before it and one box, then closes.
    // The output after it, in the same receive or a later one, is dropped.
    Deliver(Cat({peer->Output("last words"), peer->Packet(15, ""), peer->Output("never")}));
    EXPECT_EQ(shown, "last words");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "faulure?");
    EXPECT_EQ(ssh.State(), kSshClosed);
    Deliver(peer->Output("after"));
    EXPECT_EQ(shown, "last words");
}

// A packet of a type the client does not know is passed over: the first
// one of a session shows the box, later ones nothing.
TEST_F(SshClientFixture, UnknownTypesAreSkippedWithOneBoxPerSession) {
    for (int type : {0, 2, 3, 16, 99, 255}) {
        boxes.Clear();
        for (int session = 0; session < 2; ++session) {
            tcp = testing::RecordingTcpLink{};
            Login();
            shown.clear();
            // Each type comes twice in one receive around output, then alone in a receive of its
            // own; all are skipped, and only the output shows.
            Deliver(Cat({peer->Packet(type, ""), peer->Output("a"), peer->Packet(type, "data"), peer->Output("b")}));
            Deliver(peer->Packet(type, ""));
            Deliver(peer->Output("c"));
            EXPECT_EQ(shown, "abc") << type;
            // boxes is cleared per type, not per session, so the second session adds a second box.
            // The once-per-session box is armed again by a new session.
            ASSERT_EQ(boxes.Boxes().size(), static_cast<std::size_t>(session + 1)) << type;
            EXPECT_EQ(boxes.Boxes()[session].text,
                      "A paket with unknown type (" + std::to_string(type) + ") arrived!");
            EXPECT_EQ(boxes.Boxes()[session].caption, "quelt-ssh");
            EXPECT_EQ(ssh.State(), kSshInteractive) << type;
            Type("x");
            Deliver(peer->Feed(tcp.Take()));
            EXPECT_EQ(shown, "abcx") << type << ": the session goes on both ways";
            // Ends the session so the next Login starts a fresh one.
            layer->OnConnectionEnded(layer->SessionTag());
        }
    }
}

// After unknown packets, a packet that cannot be read still ends the
// session: the host reads DISCONNECT, then the box says what was wrong.
TEST_F(SshClientFixture, UnreadablePacketAfterUnknownOnesEndsTheSession) {
    struct Case {
        const char* what;
        std::function<std::string()> unreadable;
        std::string box;
    };
    const Case cases[] = {
        {"bad check bytes",
         [&] {
             std::string wire = peer->Output("text");
             // Flips one bit of the enciphered packet after its length field, so its check bytes
             // no longer match.
             wire[6] = static_cast<char>(wire[6] ^ 0x40);
             return wire;
         },
         "Corrupted check bytes on input."},
        {"length 4", [] { return Ssh1Peer::Be32(4) + std::string(8, 'x'); }, "Bad packet length 4."},
        {"length 262145", [] { return Ssh1Peer::Be32(262145) + std::string(8, 'x'); }, "Bad packet length 262145."},
    };
    for (const Case& c : cases) {
        tcp = testing::RecordingTcpLink{};
        boxes.Clear();
        Login();
        shown.clear();
        // Types 99 and 98 are unknown: the first raises a box and the second raises none, so the
        // fault adds the second box.
        Deliver(Cat({peer->Packet(99, ""), peer->Output("a"), peer->Packet(98, "")}));
        Deliver(Cat({peer->Output("b"), c.unreadable(), peer->Output("never")}));
        EXPECT_EQ(shown, "ab") << c.what;
        EXPECT_EQ(ssh.State(), kSshClosed) << c.what;
        ASSERT_EQ(boxes.Boxes().size(), 2u) << c.what;
        EXPECT_EQ(boxes.Boxes()[1].text, c.box) << c.what;
        peer->Feed(tcp.Take());
        EXPECT_EQ(peer->received.back(), 1) << c.what << ": DISCONNECT, enciphered as every packet";
        EXPECT_EQ(tcp.closes, 1) << c.what;
    }
}

TEST_F(SshClientFixture, DataLengthMustBeWhatThePacketHolds) {
    for (std::uint32_t n : {0u, 2u, 4u, 0xFFFFFFFFu}) {
        tcp = testing::RecordingTcpLink{};
        boxes.Clear();
        shown.clear();
        Login();
        shown.clear();
        // The 4-byte length n is followed by 3 bytes. Every n here differs from 3, so each case
        // closes with a box and shows nothing, even n = 2, whose bytes are all there.
        Deliver(peer->Packet(17, Ssh1Peer::Be32(n) + "abc"));
        EXPECT_EQ(shown, "") << n;
        EXPECT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(ssh.State(), kSshClosed);
    }
}

TEST_F(SshClientFixture, OutputSplitOverReceivesShowsOnceCompleteInOrder) {
    Login();
    shown.clear();
    const std::string wire = Cat({peer->Output("first"), peer->Packet(18, Ssh1Peer::Be32(6) + "second")});
    for (char byte : wire) {
        // One byte per receive: each packet shows only once it is whole, and types 17 and 18 keep
        // their order.
        Deliver(std::string(1, byte));
    }
    EXPECT_EQ(shown, "firstsecond");
}

TEST_F(SshClientFixture, MoreThanTheBufferInOneReceiveIsAllShownAtOnce) {
    Login();
    shown.clear();
    const std::string big(200000, 'a');
    const std::string more(100000, 'b');
    // 300000 bytes of output arrive in one receive, followed by a type 32 packet, which the
    // interactive session leaves without closing.
    Deliver(Cat({peer->Output(big), peer->Output(more), peer->Packet(32, "")}));
    EXPECT_EQ(shown, big + more);
    EXPECT_EQ(ssh.State(), kSshInteractive);
}

TEST_F(SshClientFixture, EchoMessageIsAnswered) {
    Login();
    tcp.Take();
    // A type 78 packet is answered with a type 78 packet.
    Deliver(peer->Packet(78, ""));
    peer->Feed(tcp.Take());
    EXPECT_EQ(peer->received.back(), 78);
}

// Hostile packets end the session cleanly, in the interactive session and
// in the exchange.
TEST_F(SshClientFixture, HostilePacketsEndCleanly) {
    std::vector<std::string> hostile;
    for (std::uint32_t length : {0u, 1u, 2u, 3u, 4u, 262145u, 0x80000000u}) {
        // Lengths 0 to 4 fall below the minimum of 5, and 262145 and 0x80000000 exceed the
        // maximum. Sixteen filler bytes follow each, so more than a bare length is present.
        hostile.push_back(Ssh1Peer::Be32(length) + std::string(16, '\x11'));
    }
    const struct {
        bool interactive;
    } places[] = {{true}, {false}};
    for (const auto& place : places) {
        for (const std::string& bytes : hostile) {
            tcp = testing::RecordingTcpLink{};
            boxes.Clear();
            shown.clear();
            MakePeer({});
            // Holding after 4 leaves the client in the user-sent step, as the wrong-packet table
            // shows, so the same bytes hit the exchange instead of the interactive session.
            if (!place.interactive) peer->holdAfter = 4;
            Connect();
            Converse(peer->Greeting());
            Deliver(bytes);
            EXPECT_EQ(ssh.State(), kSshClosed);
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            // rfind with position 0 tests that the box text starts with the prefix.
            EXPECT_EQ(boxes.Boxes()[0].text.rfind("Bad packet length", 0), 0u);
            EXPECT_EQ(tcp.closes, 1);
        }
    }
}

TEST_F(SshClientFixture, CorruptedPacketUnderTheCipherEndsCleanly) {
    Login();
    std::string wire = peer->Output("text");
    // The same bit flip as above, on a packet enciphered after login, gives the check-bytes box.
    wire[6] = static_cast<char>(wire[6] ^ 0x40);
    Deliver(wire);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Corrupted check bytes on input.");
    EXPECT_EQ(ssh.State(), kSshClosed);
}

TEST_F(SshClientFixture, FloodWhileTheUserTypesEndsWithinTheRingLimit) {
    engine.record.FlagSpecial = 0;
    Login();
    ASSERT_EQ(ssh.State(), kSshUserRequested);
    // Chunks of 256 KiB, at most 70 of them (17.5 MiB), arrive while the client waits for the
    // name. The session must close on the user step's text (2) before the loop runs out.
    const std::string chunk(256 * 1024, '\x01');
    for (int k = 0; k < 70 && ssh.State() != kSshClosed; ++k) {
        Deliver(chunk);
    }
    EXPECT_EQ(ssh.State(), kSshClosed);
    const std::string text = "The user authorization negotiation failed (2). Disconnected from the server.\n\r";
    ASSERT_GE(shown.size(), text.size());
    EXPECT_EQ(shown.substr(shown.size() - text.size()), text);
}

TEST_F(SshClientFixture, SessionResetFreesTheClientAndANewOneStartsClean) {
    Login();
    // Ending the connection closes the client, and output arriving afterwards is not shown.
    layer->OnConnectionEnded(layer->SessionTag());
    EXPECT_EQ(ssh.State(), kSshClosed);
    Deliver(peer->Output("late"));
    EXPECT_EQ(shown.find("late"), std::string::npos);
}

// A box whose event loop brings the host's next bytes, as a window's does.
class ReenteringSink : public platform::IMessageSink {
public:
    // next is moved out and cleared before it runs, so a box raised inside that delivery records
    // its text without delivering again.
    int Show(std::string_view text, std::string_view caption, unsigned style, void* owner) override {
        recorded.Show(text, caption, style, owner);
        if (next) {
            const std::function<void()> deliver = std::move(next);
            next = nullptr;
            deliver();
        }
        return platform::kIdOk;
    }
    platform::RecordingMessageSink recorded;
    std::function<void()> next;
};

TEST_F(SshClientFixture, ABoxThatBringsMoreBytesGivesOneBoxAndKeepsTheOrder) {
    struct Case {
        const char* what;
        bool loggedIn;
        std::function<std::string()> faulty;  // built before `more`: the keystream runs in order
        std::function<std::string()> more;    // arrives while the box is up
        std::string shown;
        std::string box;
        int state;  // after the call
    };
    // With an unknown type the session goes on, so the bytes that arrive while the box is up show
    // after the first ones. In the fatal cases only "first" shows. Every case raises exactly one
    // box.
    const Case cases[] = {
        {"unknown type", true, [&] { return Cat({peer->Output("first"), peer->Packet(99, "")}); },
         [&] { return Cat({peer->Output("second"), peer->Packet(98, "")}); }, "firstsecond",
         "A paket with unknown type (99) arrived!", kSshInteractive},
        {"failure message", true, [&] { return Cat({peer->Output("first"), peer->Packet(15, "")}); },
         [&] { return peer->Output("second"); }, "first", "faulure?", kSshClosed},
        {"bad data length", true, [&] { return Cat({peer->Output("first"), peer->Packet(17, Ssh1Peer::Be32(9))}); },
         [&] { return peer->Output("second"); }, "first", "A packet of type (17) with a bad length arrived!",
         kSshClosed},
        {"bad packet length", true, [&] { return peer->Output("first") + Ssh1Peer::Be32(2) + std::string(8, 'x'); },
         [&] { return peer->Output("second"); }, "first", "Bad packet length 2.", kSshClosed},
        {"unreadable identification", false, [] { return std::string("SSH-one.five-x\r\n"); },
         [] { return std::string("SSH-1.5-TestPeer_1\n"); },
         "The ssh version negotiation failed. Disconnected from the server.\n\r",
         "Bad remote protocol version identification: 'SSH-one.five-x'", kSshClosed},
    };
    for (const Case& c : cases) {
        tcp = testing::RecordingTcpLink{};
        ReenteringSink sink;
        platform::ScopedMessageSink scope(&sink);
        MakePeer({});
        Connect();
        if (c.loggedIn) Converse(peer->Greeting());
        shown.clear();
        const std::string faulty = c.faulty();
        const std::string more = c.more();
        // more is captured by value so the delivery uses bytes already built in keystream order.
        sink.next = [this, more] { Deliver(more); };
        Deliver(faulty);
        EXPECT_EQ(shown, c.shown) << c.what;
        ASSERT_EQ(sink.recorded.Boxes().size(), 1u) << c.what;
        EXPECT_EQ(sink.recorded.Boxes()[0].text, c.box) << c.what;
        EXPECT_EQ(ssh.State(), c.state) << c.what;
        if (!c.loggedIn) {
            EXPECT_EQ(tcp.sent, "") << c.what << ": nothing answered the second identification";
        }
    }
}

TEST_F(SshClientFixture, ExitStatusTooShortForItsCodeIsABadLength) {
    // An exit status needs a 4-byte code; zero or three bytes give the bad-length box and close
    // the session.
    for (const std::string& data : {std::string(), std::string("\0\0\0", 3)}) {
        boxes.Clear();
        tcp = testing::RecordingTcpLink{};
        Login();
        Deliver(peer->Packet(20, data));
        ASSERT_EQ(boxes.Boxes().size(), 1u) << data.size();
        EXPECT_EQ(boxes.Boxes()[0].text, "A packet of type (20) with a bad length arrived!");
        EXPECT_EQ(ssh.State(), kSshClosed);
    }
}

}  // namespace
}  // namespace kelvara::protocols
