// The SSH-1 client in the protocol layer's SSH slot: protocol version 1.5
// with the hosts' own messages 45 (the terminal's bind information), 46 (the
// host's cipher choice) and 78 (echoed back), packets without padding.
//
// Steps of a session (the state numbers are the login prompt's too):
//   3 version exchange   4 bind check      5 cipher choice   6 public key
//   7 session key sent   8 user name asked 9 user sent      10 password asked
//  11 password sent     13 packet size    14 pty asked      15 interactive
// Every step that waits for the host ends after kSshStepTimeLimitMs of
// silence with that step's failure text; 8 and 10 wait for the user.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "terminal/protocols/SshClientSlot.h"
#include "terminal/protocols/SshPacket.h"

namespace kelvara::protocols {

enum SshState : int {
    kSshVersionExchange = 3,
    kSshBindCheck = 4,
    kSshCipherChoice = 5,
    kSshPublicKey = 6,
    kSshSessionKeySent = 7,
    kSshUserRequested = 8,
    kSshUserSent = 9,
    kSshPasswordRequested = 10,
    kSshPasswordSent = 11,
    kSshPacketSizeSent = 13,
    kSshPtyRequested = 14,
    kSshInteractive = 15,
    kSshClosed = 16,  // the client ended the session; the link is closing
};

// SSH-1 message numbers.
enum SshMessage : int {
    SSH_MSG_DISCONNECT = 1,
    SSH_SMSG_PUBLIC_KEY = 2,
    SSH_CMSG_SESSION_KEY = 3,
    SSH_CMSG_USER = 4,
    SSH_CMSG_AUTH_PASSWORD = 9,
    SSH_CMSG_REQUEST_PTY = 10,
    SSH_CMSG_EXEC_SHELL = 12,
    SSH_SMSG_SUCCESS = 14,
    SSH_SMSG_FAILURE = 15,
    SSH_CMSG_STDIN_DATA = 16,
    SSH_SMSG_STDOUT_DATA = 17,
    SSH_SMSG_STDERR_DATA = 18,
    SSH_SMSG_EOF = 19,
    SSH_SMSG_EXITSTATUS = 20,
    SSH_MSG_CHANNEL_24 = 24,
    SSH_MSG_CHANNEL_25 = 25,
    SSH_MSG_IGNORE = 32,
    SSH_CMSG_EXIT_CONFIRMATION = 33,
    SSH_MSG_DEBUG = 36,
    SSH_CMSG_MAX_PACKET_SIZE = 38,
    SSH_CMSG_BIND_INFO = 45,
    SSH_SMSG_CIPHER_CHOICE = 46,
    SSH_MSG_ECHO = 78,
};

constexpr int kSshStepTimeLimitMs = 20000;
constexpr int kSshVersionLineLimit = 255;
constexpr int kSshStdinPacketData = 32 * 1024;  // a paste goes out in pieces of at most this
constexpr std::uint32_t kSshClientMaxPacket = 0x40000;
constexpr int kSshPasswordAuthBit = 1 << 3;
constexpr int kSshKeyBitsReserved = 128;
constexpr const char* kSshClientVersion = "OrdaMiniSSH_3.9p1";

enum VersionExchangeResult : int { kVersionDone = 0, kVersionFailed = 1, kVersionMore = 2, kVersionTimedOut = 4 };

class SshClient final : public ISshClient {
public:
    SshClient() = default;
    ~SshClient() override;
    SshClient(const SshClient&) = delete;
    SshClient& operator=(const SshClient&) = delete;

    void Attach(ISshClientHost& host) override { host_ = &host; }
    void InitSession(const char* host, std::int16_t port) override;
    void HostConnecting() override;
    int Receive(const std::uint8_t* data, int length, std::vector<std::uint8_t>& plain) override;
    int Send(const std::uint8_t* data, int length) override;
    void CheckTimeLimit() override;
    void EndSession() override;

    int State() const { return state_; }
    int CipherNumber() const { return cipherNumber_; }
    int ExitCode() const { return exitCode_; }
    int ServerAuthMask() const { return serverAuthMask_; }

    // The client's messages; each sends one packet: 0 all bytes went out, 1
    // fewer did or the packet could not be made.
    int SshSendBindInfo();
    int SshSendUser(const char* name);
    int SshSendPassword(const char* password);
    int SshSendMaxPacketSize(std::uint32_t size);
    int SshSendPtyRequest();
    int SshSendExecShell();
    // Takes message 2 from the input payload and answers with message 3;
    // both directions then run the chosen cipher. 0, or non-zero when the
    // exchange failed (a box says why where the host's key or choice is at
    // fault).
    int SshSessionKeyExchange();
    // Sends DISCONNECT with the text (not in the version exchange) and
    // closes the link.
    void SshSendDisconnect(const std::string& text);
    // 0 done, 1 failed, 2 more bytes needed, 4 timed out.
    VersionExchangeResult SshVersionExchange();

private:
    enum class Step { kNext, kMore, kStop };

    Step Advance(std::vector<std::uint8_t>& out);
    Step ExchangeVersions(std::vector<std::uint8_t>& out);
    Step ReadHandshakePacket(std::vector<std::uint8_t>& out);
    Step HandleHandshakePacket(int type, std::vector<std::uint8_t>& out);
    Step HandleSessionPacket(int type, std::vector<std::uint8_t>& out);
    Step AfterPasswordRefused(std::vector<std::uint8_t>& out);
    // A packet of a type the interactive session does not know: passed over,
    // the first of the session with a box.
    Step SkipUnknownPacket(int type);
    // Ends the session: DISCONNECT with `text`, the link closed, and the
    // text after what the call produced so far.
    Step Fail(const std::string& text, std::vector<std::uint8_t>& out);
    // Ends the session (DISCONNECT with `reason`), then shows the box: a box
    // shown first would let its event loop feed a session still running.
    Step EndWithBox(const std::string& box, const std::string& reason);
    // "A packet of type (%d) with a bad length arrived!" through EndWithBox.
    Step EndWithBadLength(int type);
    void ReceiveSteps(std::vector<std::uint8_t>& plain);
    std::string StepFailureText() const;
    void EnterState(int state);
    bool StepIsTimed() const;
    bool StepTimedOut() const;

    int SendWholePacket();
    int SendEmptyPacket(std::uint8_t type);
    int SendStdinData(const std::uint8_t* data, int length);
    int CollectTypedField(const std::uint8_t* data, int length);
    // Ends the session from a key press: DISCONNECT, the text on the screen.
    int FailWhileTyping(const char* text);
    void Show(const std::string& text);
    bool LocalPromptMode();

    ISshClientHost* host_ = nullptr;
    int state_ = kSshClosed;
    int cipherNumber_ = 0;
    std::uint8_t sessionId_[16] = {};
    int serverProtocolFlags_ = 0;
    int serverCipherMask_ = 0;
    int serverAuthMask_ = 0;
    int exitCode_ = 0;
    SshPacket* input_ = nullptr;
    SshPacket* output_ = nullptr;
    std::uint64_t stepStartedMs_ = 0;
    bool hostConnecting_ = false;  // the connect command went out
    std::string pendingNotice_;  // a text for the terminal from inside a step
    bool receiving_ = false;     // a Receive is running (a box may re-enter it)
    bool floodedWhileReceiving_ = false;  // a re-entered Receive could not hold its bytes
    bool unknownTypeReported_ = false;    // the session's one box for an unknown packet was shown
};

}  // namespace kelvara::protocols
