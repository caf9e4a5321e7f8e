/*
 * Tests the local login prompt that a ProtocolLayer shows for an SSH record flagged with
 * kFlagLocalLoginPrompt. Starting the session echoes "login as: " instead of connecting. Typed
 * bytes then build the name and a starred password, and the Enter after the password opens the TCP
 * connection. The fixture's engine collects echoed text, which TakeEcho drains, and tcp records
 * each open, so every case checks echo, login state, saved name and open count together. Further
 * tests cover auto-login from the record, starting the prompt with Enter, the SSH start without a
 * prompt and the end of a connection.
 */
#include <gtest/gtest.h>

#include "tests/terminal/protocols/TelnetFixture.h"

namespace kelvara::protocols {
namespace {

class LocalLoginTest : public TelnetFixture {
protected:
    // The record is changed first and the fixture's layer is then rebuilt, so that the layer
    // starts from an SSH record with the prompt flag.
    LocalLoginTest() {
        engine.record.ConnectionProtocol = kProtocolSsh;
        engine.record.FlagSpecial = kFlagLocalLoginPrompt;
        layer = std::make_unique<ProtocolLayer>(engine, tcp);
    }

    int Type(const std::string& text) {
        std::vector<std::uint8_t> data(text.begin(), text.end());
        return layer->NetworkSendToHost(data.data(), static_cast<int>(data.size()));
    }

    // Swapping with an empty string drains the engine's echo, so each call returns only what was
    // echoed since the previous call.
    std::string TakeEcho() {
        std::string out;
        out.swap(engine.echoed);
        return out;
    }
};

struct PromptCase {
    const char* what;
    std::vector<std::string> typed;  // one NetworkSendToHost each
    // The expected return of each send is the count of bytes before the Enter: "ab\bc\r" gives 4,
    // and "\n" on its own gives 0.
    std::vector<int> results;
    std::string echo;
    int state;
    const char* user;  // null: not checked
};

const std::string k31(31, 'u');
const std::string k32(32, 'u');

TEST_F(LocalLoginTest, PromptTable) {
    const PromptCase cases[] = {
        {"name and Enter", {"root\r"}, {4}, "root\n\rPassword: ", kLoginTypingPassword, "root"},
        {"name in pieces", {"ro", "ot", "\n"}, {2, 2, 0}, "root\n\rPassword: ", kLoginTypingPassword, "root"},
        {"backspace on an empty name echoes nothing", {"\b\b"}, {2}, "", kLoginTypingUser, nullptr},
        {"backspace rubs out", {"ab\bc\r"}, {4}, "ab\b \bc\n\rPassword: ", kLoginTypingPassword, "ac"},
        {"31 characters fit", {k31 + "\r"}, {31}, k31 + "\n\rPassword: ", kLoginTypingPassword, k31.c_str()},
        {"32 characters do not", {k32 + "\r"}, {-1}, k32, kLoginTypingUser, nullptr},
        {"password echoed as stars", {"me\r", "pw\r"}, {2, 2}, "me\n\rPassword: **\n\r", kLoginConnecting, "me"},
        {"32-character password refused", {"me\r", k32 + "\r"}, {2, -1}, "me\n\rPassword: " + std::string(32, '*'),
         kLoginTypingPassword, nullptr},
    };
    for (const PromptCase& c : cases) {
        // Every case needs a fresh layer and an empty open list, so the count checked at the end
        // belongs to that case alone.
        layer = std::make_unique<ProtocolLayer>(engine, tcp);
        tcp.opens.clear();
        layer->NetworkSessionStart();
        ASSERT_EQ(TakeEcho(), "\n\rlogin as: ") << c.what;
        EXPECT_EQ(engine.record.LocalMode, kLinkDisconnected) << c.what;
        EXPECT_TRUE(tcp.opens.empty()) << c.what;
        for (std::size_t k = 0; k < c.typed.size(); ++k) {
            EXPECT_EQ(Type(c.typed[k]), c.results[k]) << c.what << " piece " << k;
        }
        EXPECT_EQ(TakeEcho(), c.echo) << c.what;
        ASSERT_NE(layer->Login(), nullptr);
        EXPECT_EQ(layer->Login()->state, c.state) << c.what;
        if (c.user != nullptr) {
            EXPECT_STREQ(layer->LoginMemory().savedUser, c.user) << c.what;
        }
        // Only the Enter after the password connects, so only cases that reach kLoginConnecting
        // expect exactly one open.
        EXPECT_EQ(tcp.opens.size(), c.state == kLoginConnecting ? 1u : 0u) << c.what;
    }
}

// The password's Enter opens the connection with the record's host and port and keeps both typed
// fields in the login record, counting this as the first attempt.
TEST_F(LocalLoginTest, PasswordConnectsWithTheRecordHost) {
    layer->NetworkSessionStart();
    Type("me\r");
    Type("pw\r");
    ASSERT_EQ(tcp.opens.size(), 1u);
    EXPECT_STREQ(tcp.opens[0].host, "host.example");
    EXPECT_EQ(tcp.opens[0].port, 23);
    EXPECT_EQ(engine.localLoginConnects, 1);
    EXPECT_TRUE(engine.connecting);
    EXPECT_EQ(layer->Login()->attempt, 1);
    EXPECT_STREQ(layer->Login()->user, "me");
    EXPECT_STREQ(layer->Login()->password, "pw");
}

// With no session started, a byte other than Enter returns 0 and echoes nothing, while Enter
// returns 0 and begins the prompt.
TEST_F(LocalLoginTest, EnterStartsThePromptWhenNoSessionIsThere) {
    EXPECT_EQ(Type("x"), 0);
    EXPECT_EQ(TakeEcho(), "");
    EXPECT_EQ(Type("\r"), 0);
    EXPECT_EQ(TakeEcho(), "\n\rlogin as: ");
    EXPECT_EQ(layer->Login()->state, kLoginTypingUser);
}

// The 16-byte name and password fields have no NUL, so the copy must take exactly 16 bytes and end
// the strings itself. The prompts, the name and 16 stars are then echoed, and the layer connects
// without any typing.
TEST_F(LocalLoginTest, AutoLoginCopiesFullSixteenByteFieldsAndNoMore) {
    engine.record.AutoLogin = 1;
    std::memcpy(engine.record.UserName, "sixteen-chars-us", 16);      // no NUL inside the field
    std::memcpy(engine.record.UserPassword, "0123456789abcdef", 16);  // nor here
    layer->NetworkSessionStart();
    EXPECT_STREQ(layer->Login()->user, "sixteen-chars-us");
    EXPECT_STREQ(layer->Login()->password, "0123456789abcdef");
    EXPECT_EQ(TakeEcho(), "\n\rlogin as: sixteen-chars-us\n\rPassword: " + std::string(16, '*') + "\n\r");
    EXPECT_EQ(layer->Login()->state, kLoginConnecting);
    ASSERT_EQ(tcp.opens.size(), 1u);
}

// Without the prompt flag an SSH start opens at once. In contrast with the telnet start, a refused
// open makes it return -1.
TEST_F(LocalLoginTest, WithoutThePromptTheSshStartConnectsAtOnce) {
    engine.record.FlagSpecial = 0;
    EXPECT_EQ(layer->NetworkSessionStart(), 0);
    EXPECT_EQ(tcp.opens.size(), 1u);
    EXPECT_EQ(TakeEcho(), "");
    tcp.openAnswer = 0;
    EXPECT_EQ(layer->NetworkSessionStart(), -1);
}

// Ending the current session drops the login record, but the name kept in LoginMemory survives for
// the next prompt.
TEST_F(LocalLoginTest, EndOfTheConnectionClearsTheSessionButKeepsTheSavedName) {
    layer->NetworkSessionStart();
    Type("me\r");
    Type("pw\r");
    layer->OnConnectionEnded(layer->SessionTag());
    EXPECT_EQ(layer->Login(), nullptr);
    EXPECT_STREQ(layer->LoginMemory().savedUser, "me");
}

}  // namespace
}  // namespace kelvara::protocols
