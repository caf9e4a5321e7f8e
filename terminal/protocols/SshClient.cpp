/*
 * Runs the client side of the SSH exchange with the host as a state machine. Receive appends
 * incoming bytes to the input packet's wire ring, then ReceiveSteps calls Advance until a step
 * asks to wait (kMore) or end (kStop). Each handshake state expects one packet type and moves on,
 * so the session passes through version exchange, bind check, cipher choice, key exchange, user
 * and password, packet size, pty and shell before it is interactive. Typed bytes arrive through
 * Send: at the user and password prompts they fill the login fields, and once interactive they go
 * out as stdin data. EnterState restarts the step timer that ends a step running past
 * kSshStepTimeLimitMs. InitSession must run before Receive or Send do anything.
 */
#include "terminal/protocols/SshClient.h"

#include <cstdio>
#include <cstring>

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "sessionobjects/settingdata/SessionParams.h"

namespace kelvara::protocols {
namespace {

// The starting size of the input and output packets made by InitSession.
constexpr int kPacketCapacity = 1024;

constexpr const char* kVersionTimeout = "The ssh version negotiation is timeout. Disconnected from the server.\n\r";
constexpr const char* kVersionFailedText = "The ssh version negotiation failed. Disconnected from the server.\n\r";
// Filled by StepFailureText with the record's window number and up to 32 characters of the local
// MAC, padded to width 12.
constexpr const char* kBindFailedFormat = "Failed to match WinNo[%d] and Mac[%12s].\n\r";
constexpr const char* kCipherMethod1 = "The cipher method negotiation failed (1). Disconnected from the server.\n\r";
constexpr const char* kCipherMethod2 = "The cipher method negotiation failed (2). Disconnected from the server.\n\r";
constexpr const char* kCipherMethod3 = "The cipher method negotiation failed (3). Disconnected from the server.\n\r";
constexpr const char* kCipherKey1 = "The cipher key negotiation failed (1). Disconnected from the server.\n\r";
constexpr const char* kCipherKey2 = "The cipher key negotiation failed (2). Disconnected from the server.\n\r";
constexpr const char* kUser1 = "The user authorization negotiation failed (1). Disconnected from the server.\n\r";
constexpr const char* kUser2 = "The user authorization negotiation failed (2). Disconnected from the server.\n\r";
constexpr const char* kPty1 = "The pty info negotiation failed (1). Disconnected from the server.\n\r";
constexpr const char* kPassword1 = "The password authorization negotiation failed (1), Permission denied!\n\r";
constexpr const char* kPassword2 =
    "The password authorization negotiation failed (2). Disconnected from the server.\n\r";
constexpr const char* kPassword3 =
    "The password authorization negotiation failed (3). Disconnected from the server.\n\r";
constexpr const char* kPassword4 = "The password authorization negotiation failed (4), Permission denied!\n\r";
constexpr const char* kLoginLimit = "You have surpassed the login limits, Permission denied!\n\r";
constexpr const char* kPacketSize1 = "The packet size negotiation failed (1). Disconnected from the server.\n\r";
constexpr const char* kPacketSize2 = "The packet size negotiation failed (2). Disconnected from the server.\n\r";
constexpr const char* kPacketSize3 = "The packet size negotiation failed (3). Disconnected from the server.\n\r";
constexpr const char* kPacketSize4 = "The packet size negotiation failed (4). Disconnected from the server.\n\r";
constexpr const char* kExecShell1 = "Exec shell failed (1). Disconnected from the server.\n\r";
constexpr const char* kDataTransfer =
    "The applicaion data transfer failed. Disconnected from the server.\n\r";
constexpr const char* kExitFormat = "\n\rThe connection was disconnected with exit code %d from the server\n\r";
// Ends with the password prompt itself, so the user types again right after it.
constexpr const char* kTryAgain = "Failed, please try again!\n\rPassword: ";
constexpr const char* kNoBindInfo =
    "The terminal has no hardware address on this connection: its bind information was not sent.\n\r";
constexpr const char* kLoginPrompt = "\n\rlogin as: ";
constexpr const char* kPasswordPrompt = "Password: ";
constexpr const char* kNewLine = "\n\r";

// The text a step ends with when the host sends something else, or nothing
// within the time limit. The bind check's text is formatted apart.
struct StepText {
    // States missing from kStepTexts, the interactive state among them, get kDataTransfer in
    // StepFailureText.
    int state;
    const char* text;
};
constexpr StepText kStepTexts[] = {
    {kSshVersionExchange, kVersionTimeout}, {kSshCipherChoice, kCipherMethod1},
    {kSshPublicKey, kCipherMethod3},        {kSshSessionKeySent, kCipherKey2},
    {kSshUserRequested, kUser2},            {kSshUserSent, kUser2},
    {kSshPasswordRequested, kPassword4},    {kSshPasswordSent, kPassword4},
    {kSshPacketSizeSent, kPacketSize2},     {kSshPtyRequested, kPacketSize4},
};

// Copies the text's bytes into the output vector that Receive hands back as terminal output.
void Append(std::vector<std::uint8_t>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// Shows a modal box with an OK button; its event loop may call Receive again, which the receiving_
// flag guards.
void ShowSshBox(const std::string& text) { platform::ShowMessageBox(text, kSshCaption, platform::kMbOk); }

}  // namespace

SshClient::~SshClient() { EndSession(); }

// When the record's FlagSpecial has the local-prompt bit, user and password come from the built-in
// prompt's fields and are sent unasked; otherwise the client prompts in the terminal.
bool SshClient::LocalPromptMode() { return (host_->Record().FlagSpecial & kFlagLocalLoginPrompt) != 0; }

// Echoes straight to the screen through the host, apart from the output vector, for paths that
// have no vector to write into.
void SshClient::Show(const std::string& text) { host_->Echo(text.data(), static_cast<int>(text.size())); }

// Restarts the step clock on every entry, even into the same state, so the time limit counts per
// step.
void SshClient::EnterState(int state) {
    state_ = state;
    stepStartedMs_ = platform::Clock().MonotonicMilliseconds();
}

// States that wait on the user's typing, and the interactive session, are never timed.
bool SshClient::StepIsTimed() const {
    // Before the connect the user may still be at the built-in prompt.
    return hostConnecting_ && state_ >= kSshVersionExchange && state_ < kSshInteractive && state_ != kSshUserRequested &&
           state_ != kSshPasswordRequested;
}

std::string SshClient::StepFailureText() const {
    if (state_ == kSshBindCheck) {
        // 32 characters plus the terminator; %.32s cuts a longer MAC text.
        char mac[33] = {};
        const std::string text = host_->LocalMac();
        std::snprintf(mac, sizeof mac, "%.32s", text.c_str());
        char line[128];
        std::snprintf(line, sizeof line, kBindFailedFormat, host_->Record().WindowNumber, mac);
        return line;
    }
    for (const StepText& row : kStepTexts) {
        if (row.state == state_) {
            return row.text;
        }
    }
    return kDataTransfer;
}

// Host and port go unused here. Ending first frees any packets from a previous session. If either
// packet cannot be allocated, the state becomes kSshClosed and Receive and Send do nothing.
void SshClient::InitSession(const char*, std::int16_t) {
    EndSession();
    input_ = SshPacketNew(kPacketCapacity);
    output_ = SshPacketNew(kPacketCapacity);
    std::memset(sessionId_, 0, sizeof sessionId_);
    cipherNumber_ = kCipherNone;
    serverProtocolFlags_ = serverCipherMask_ = serverAuthMask_ = exitCode_ = 0;
    pendingNotice_.clear();
    hostConnecting_ = false;
    unknownTypeReported_ = false;
    EnterState(input_ != nullptr && output_ != nullptr ? kSshVersionExchange : kSshClosed);
}

// Acts only during the version exchange: it turns on the time limit and restarts the step clock,
// so the limit counts from the connect.
void SshClient::HostConnecting() {
    if (state_ == kSshVersionExchange) {
        hostConnecting_ = true;
        EnterState(kSshVersionExchange);
    }
}

// The pointers are nulled and the state closed, so Receive returns at once afterwards.
void SshClient::EndSession() {
    SshPacketFree(input_);
    SshPacketFree(output_);
    input_ = output_ = nullptr;
    state_ = kSshClosed;
}

// Sends a disconnect that carries the text, puts the same text into the terminal output and stops
// the step loop.
SshClient::Step SshClient::Fail(const std::string& text, std::vector<std::uint8_t>& out) {
    SshSendDisconnect(text);
    Append(out, text);
    return Step::kStop;
}

// The box text and the disconnect reason are separate, so a detail can be shown that differs from
// what the host is told.
SshClient::Step SshClient::EndWithBox(const std::string& box, const std::string& reason) {
    SshSendDisconnect(reason);
    ShowSshBox(box);
    return Step::kStop;
}

SshClient::Step SshClient::EndWithBadLength(int type) {
    char text[160];
    std::snprintf(text, sizeof text, "A packet of type (%d) with a bad length arrived!", type);
    return EndWithBox(text, text);
}

// Both clock values come from the monotonic clock, so the elapsed time does not go back when the
// wall clock is set.
bool SshClient::StepTimedOut() const {
    return host_ != nullptr && StepIsTimed() &&
           platform::Clock().MonotonicMilliseconds() - stepStartedMs_ >= static_cast<std::uint64_t>(kSshStepTimeLimitMs);
}

// Polled outside Receive, it has no output vector, so the text goes to the screen through Show.
void SshClient::CheckTimeLimit() {
    if (!StepTimedOut()) {
        return;
    }
    const std::string text = StepFailureText();
    SshSendDisconnect(text);
    Show(text);
}

// Returns 0 while the session lives and -1 once it is closed or flooded. Null or empty data still
// runs the steps over bytes already held.
int SshClient::Receive(const std::uint8_t* data, int length, std::vector<std::uint8_t>& plain) {
    if (host_ == nullptr || state_ == kSshClosed || input_ == nullptr) {
        return 0;
    }
    RingBuffer* wire = input_->wire;
    // The version exchange scans the held bytes as one run.
    const bool held = data == nullptr || length <= 0 || RingBufferAppendInOnePiece(wire, data, length) == length;
    if (receiving_) {
        // Called again from the event loop of a box this call shows: the
        // bytes wait on the wire for the running call, so output keeps its
        // order and a fault gives one box.
        if (!held) floodedWhileReceiving_ = true;
        return 0;
    }
    if (!held) {
        // More than the client will hold for a step that waits: a flood.
        Fail(StepFailureText(), plain);
        return -1;
    }
    // The flag stays set for the whole loop, including while any message box it shows is open.
    receiving_ = true;
    ReceiveSteps(plain);
    receiving_ = false;
    return state_ == kSshClosed ? -1 : 0;
}

// pendingNotice_ is appended after each step's own output, so the no-bind-info notice follows that
// step's text. After the loop, a flood seen by nested calls or an expired step ends the session,
// even when the bytes that arrived never made up a packet.
void SshClient::ReceiveSteps(std::vector<std::uint8_t>& plain) {
    floodedWhileReceiving_ = false;
    Step step = Step::kNext;
    while (step == Step::kNext && state_ != kSshClosed) {
        step = Advance(plain);
        Append(plain, pendingNotice_);
        pendingNotice_.clear();
    }
    if (state_ != kSshClosed && (floodedWhileReceiving_ || StepTimedOut())) {
        Fail(StepFailureText(), plain);
    }
}

SshClient::Step SshClient::Advance(std::vector<std::uint8_t>& out) {
    switch (state_) {
    case kSshVersionExchange:
        return ExchangeVersions(out);
    case kSshUserRequested:
    case kSshPasswordRequested:
        return Step::kMore;  // the bytes wait until the user has answered
    default:
        return ReadHandshakePacket(out);
    }
}

// SshVersionExchange reports one of four outcomes. Only kVersionDone goes on to send the bind
// information and wait for the host's answer in the bind check.
SshClient::Step SshClient::ExchangeVersions(std::vector<std::uint8_t>& out) {
    switch (SshVersionExchange()) {
    case kVersionMore:
        return Step::kMore;
    case kVersionTimedOut:
        return Fail(kVersionTimeout, out);
    case kVersionFailed:
        return Fail(kVersionFailedText, out);
    case kVersionDone:
        break;
    }
    if (SshSendBindInfo() != 0) {
        // The host may still accept the terminal without it; if it waits
        // for it instead, the bind check's time limit ends the session.
        pendingNotice_ += kNoBindInfo;
    }
    EnterState(kSshBindCheck);
    return Step::kNext;
}

// Reads at most one packet per call. kSshReadIncomplete leaves the partial bytes on the wire for
// the next Receive.
SshClient::Step SshClient::ReadHandshakePacket(std::vector<std::uint8_t>& out) {
    int type = 0;
    std::string fault;
    switch (SshPacketRead(input_, &type, &fault)) {
    case kSshReadIncomplete:
        return Step::kMore;
    case kSshReadError:
        // The session ends before the box says what was wrong with the packet.
        if (state_ == kSshInteractive) return EndWithBox(fault, "Bad packet from the server.");
        // During the handshake the step's own failure text goes to the terminal first, then the
        // box gives the packet fault.
        Fail(StepFailureText(), out);
        ShowSshBox(fault);
        return Step::kStop;
    case kSshReadComplete:
        break;
    }
    return state_ == kSshInteractive ? HandleSessionPacket(type, out) : HandleHandshakePacket(type, out);
}

// Each state accepts its expected packet types. Anything else breaks out of the switch and ends
// with the step's failure text from kStepTexts.
SshClient::Step SshClient::HandleHandshakePacket(int type, std::vector<std::uint8_t>& out) {
    LocalLoginSession& login = host_->LoginFields();
    switch (state_) {
    case kSshBindCheck:
        if (type != SSH_SMSG_SUCCESS) break;
        EnterState(kSshCipherChoice);
        return Step::kNext;
    case kSshCipherChoice: {
        std::uint32_t choice = 0;
        if (type != SSH_SMSG_CIPHER_CHOICE || !RingBufferGetUint32(input_->payload, &choice)) break;
        // Any nonzero choice selects AES-128 CFB and zero selects no cipher. The choice is
        // acknowledged with an empty success packet.
        cipherNumber_ = choice != 0 ? kCipherAes128Cfb : kCipherNone;
        if (SendEmptyPacket(SSH_SMSG_SUCCESS) != 0) return Fail(kCipherMethod2, out);
        EnterState(kSshPublicKey);
        return Step::kNext;
    }
    case kSshPublicKey:
        if (type != SSH_SMSG_PUBLIC_KEY) break;
        if (SshSessionKeyExchange() != 0) return Fail(kCipherKey1, out);
        EnterState(kSshSessionKeySent);
        return Step::kNext;
    case kSshSessionKeySent:
        if (type != SSH_SMSG_SUCCESS) return Fail(kCipherKey2, out);
        // Without the built-in prompt the login prompt is shown and kMore waits for Send to
        // collect the typed name.
        if (!LocalPromptMode()) {
            EnterState(kSshUserRequested);
            Append(out, kLoginPrompt);
            return Step::kMore;
        }
        if (SshSendUser(login.user) != 0) {
            login.userLength = 0;
            return Fail(kUser1, out);
        }
        EnterState(kSshUserSent);
        return Step::kNext;
    case kSshUserSent:
        // Success right after the user name means no password is asked, so the pty request follows
        // directly and the packet-size step is skipped.
        if (type == SSH_SMSG_SUCCESS) {
            if (SshSendPtyRequest() != 0) return Fail(kPty1, out);
            EnterState(kSshPtyRequested);
            return Step::kNext;
        }
        if (type != SSH_SMSG_FAILURE) break;
        // A refusal of the user alone means a password is wanted, which the host's auth mask must
        // offer.
        if ((serverAuthMask_ & kSshPasswordAuthBit) == 0) return Fail(kPassword1, out);
        if (!LocalPromptMode()) {
            EnterState(kSshPasswordRequested);
            Append(out, kPasswordPrompt);
            return Step::kMore;
        }
        if (SshSendPassword(login.password) != 0) return Fail(kPassword3, out);
        EnterState(kSshPasswordSent);
        return Step::kNext;
    case kSshPasswordSent:
        if (type == SSH_SMSG_SUCCESS) {
            if (SshSendMaxPacketSize(kSshClientMaxPacket) != 0) return Fail(kPacketSize1, out);
            EnterState(kSshPacketSizeSent);
            // The newline ends the line of the hidden password once the host has accepted it.
            Append(out, kNewLine);
            return Step::kNext;
        }
        if (type != SSH_SMSG_FAILURE) break;
        return AfterPasswordRefused(out);
    case kSshPacketSizeSent:
        // The host may accept or refuse the size; either way the pty request follows.
        if (type != SSH_SMSG_SUCCESS && type != SSH_SMSG_FAILURE) break;
        if (SshSendPtyRequest() != 0) return Fail(kPacketSize2, out);
        EnterState(kSshPtyRequested);
        return Step::kNext;
    case kSshPtyRequested:
        if (type == SSH_SMSG_FAILURE) return Fail(kPacketSize3, out);
        if (type != SSH_SMSG_SUCCESS) break;
        if (SshSendExecShell() != 0) return Fail(kExecShell1, out);
        EnterState(kSshInteractive);
        return Step::kNext;
    default:
        break;
    }
    return Fail(StepFailureText(), out);
}

SshClient::Step SshClient::AfterPasswordRefused(std::vector<std::uint8_t>& out) {
    LocalLoginSession& login = host_->LoginFields();
    // attempt is raised in CollectTypedField before each typed password goes out, so the third
    // refusal ends the session with the login-limit text.
    if (login.attempt >= 3) {
        return Fail(kLoginLimit, out);
    }
    login.passwordLength = 0;
    std::memset(login.password, 0, sizeof login.password);
    // Both the length and the bytes are cleared, so the next attempt starts from an empty field.
    if (LocalPromptMode()) {
        // The built-in prompt asks again on a fresh connection.
        SshSendDisconnect(kPassword3);
        Append(out, kTryAgain);
        host_->AskPasswordAgain();
        return Step::kStop;
    }
    EnterState(kSshPasswordRequested);
    Append(out, kTryAgain);
    return Step::kMore;
}

SshClient::Step SshClient::HandleSessionPacket(int type, std::vector<std::uint8_t>& out) {
    // Handles one packet of the running session. Text and data go into `out`, exit status is
    // confirmed, and echo is answered; kNext keeps reading packets.
    RingBuffer* payload = input_->payload;
    std::uint32_t length = 0;
    char text[160];
    switch (type) {
    case SSH_SMSG_SUCCESS:
    case SSH_SMSG_EOF:
    case SSH_MSG_CHANNEL_24:
    case SSH_MSG_CHANNEL_25:
    case SSH_MSG_IGNORE:
        return Step::kNext;
    case SSH_MSG_DISCONNECT:
    case SSH_MSG_DEBUG:
    case SSH_SMSG_STDOUT_DATA:
    case SSH_SMSG_STDERR_DATA: {
        // A text or data field: its length must be what the packet holds
        // (a host's message may leave bytes after its text).
        const bool isData = type == SSH_SMSG_STDOUT_DATA || type == SSH_SMSG_STDERR_DATA;
        // After the 4-byte length is taken, payload->count is what remains. For data, a 10-byte
        // field needs length 10; a debug text of length 8 may leave 2 bytes unread.
        if (!RingBufferGetUint32(payload, &length) || length > static_cast<std::uint32_t>(payload->count) ||
            (isData && length != static_cast<std::uint32_t>(payload->count))) {
            return EndWithBadLength(type);
        }
        const std::size_t at = out.size();
        // Resizes first so RingBufferGet copies straight into the output vector.
        out.resize(at + length);
        RingBufferGet(payload, out.data() + at, static_cast<int>(length));
        return Step::kNext;
    }
    case SSH_SMSG_FAILURE:
        return EndWithBox("faulure?", "faulure?");
    // The exit code is stored and confirmed, and its text is shown. The loop goes on with kNext,
    // so later packets are still read.
    case SSH_SMSG_EXITSTATUS: {
        std::uint32_t code = 0;
        if (!RingBufferGetUint32(payload, &code)) return EndWithBadLength(type);
        exitCode_ = static_cast<int>(code);
        SendEmptyPacket(SSH_CMSG_EXIT_CONFIRMATION);
        std::snprintf(text, sizeof text, kExitFormat, exitCode_);
        Append(out, text);
        return Step::kNext;
    }
    // Answered with an empty echo packet of the same type.
    case SSH_MSG_ECHO:
        SendEmptyPacket(SSH_MSG_ECHO);
        return Step::kNext;
    default:
        return SkipUnknownPacket(type);
    }
}

// The session goes on past a packet of a type it does not know; the box
// tells of the first one only, so a host that sends many is not a flood of
// boxes. (A box's event loop may bring more bytes: they wait on the wire for
// the running receive.)
SshClient::Step SshClient::SkipUnknownPacket(int type) {
    // The flag is cleared in InitSession, so each session gives at most one such box.
    if (!unknownTypeReported_) {
        unknownTypeReported_ = true;
        char text[80];
        std::snprintf(text, sizeof text, "A paket with unknown type (%d) arrived!", type);
        ShowSshBox(text);
    }
    return Step::kNext;
}

// ---------------------------------------------------------------------------
// Typed bytes

int SshClient::CollectTypedField(const std::uint8_t* data, int length) {
    // The state chooses which field the typed bytes edit. A line that goes on consumes all the
    // bytes, a full field ends the session, and an ended line sends the field and moves to the
    // matching sent state.
    LocalLoginSession& login = host_->LoginFields();
    const bool isPassword = state_ == kSshPasswordRequested;
    char(&field)[kLoginFieldSize] = isPassword ? login.password : login.user;
    int& fieldLength = isPassword ? login.passwordLength : login.userLength;
    const FieldEditResult edit = EditPromptField(field, fieldLength, data, length, isPassword, *host_);
    if (edit.what == FieldEdit::kLineGoesOn) {
        return length;
    }
    if (edit.what == FieldEdit::kFieldFull) {
        return FailWhileTyping(isPassword ? kPassword2 : kUser1);
    }
    if (isPassword) {
        // Counted before sending, so AfterPasswordRefused sees this attempt.
        ++login.attempt;
    }
    const bool sent = isPassword ? SshSendPassword(login.password) == 0 : SshSendUser(login.user) == 0;
    if (!sent) {
        fieldLength = 0;
        return FailWhileTyping(isPassword ? kPassword3 : kUser2);
    }
    // Ends the answered line on screen before the next prompt or host output.
    Show(kNewLine);
    EnterState(isPassword ? kSshPasswordSent : kSshUserSent);
    return edit.index;
}

// Its -1 is what Send returns, so the caller learns the session ended while typing.
int SshClient::FailWhileTyping(const char* text) {
    SshSendDisconnect(text);
    Show(text);
    return -1;
}

// Returns the count of bytes used, 0 when they are dropped or not taken, or -1 when the session
// ended.
int SshClient::Send(const std::uint8_t* data, int length) {
    if (host_ == nullptr || data == nullptr || length <= 0) {
        return 0;
    }
    switch (state_) {
    case kSshUserRequested:
    case kSshPasswordRequested:
        return CollectTypedField(data, length);
    case kSshInteractive:
        // Interactive bytes go out as stdin data; a failed send ends the session with the
        // data-transfer text.
        return SendStdinData(data, length) != 0 ? FailWhileTyping(kDataTransfer) : 0;
    default:
        return 0;  // typed during the exchange: dropped
    }
}

}  // namespace kelvara::protocols
