/*
 * Answers a telnet host's option negotiation and subnegotiations for one terminal session. The
 * telnet codec calls the four ITelnetCodecSink methods, and each answer is picked from the
 * record's server kind, whether AES was negotiated and the bind-protocol version. The four
 * per-option tables in the shared TelnetSession hold the host's last command and our last answer.
 * A request that would repeat the last answer sends nothing, so a host that asks again cannot
 * start a negotiation loop. Bytes leave through host_.Send, the key-exchange options'
 * subnegotiations go to host_.KeyExchange, and this object keeps the session status byte.
 */
#include "terminal/protocols/TelnetOptions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/MessageBox.h"
#include "sessionobjects/settingdata/SessionParams.h"

namespace kelvara::protocols {
namespace {

// The warning TakeStreamCipherMode shows before it gives the link up on a cipher mode it does not
// accept.
constexpr const char* kInvalidCipherModeText = "无效的加密方式, 将断开网络连接!";
constexpr const char* kTelnetCaption = "kelv-telnet";

// The own subnegotiation codes: 1 asks, 0 tells.
constexpr std::uint8_t kSubSend = 1;
constexpr std::uint8_t kSubIs = 0;

// The MAC as the identity answers carry it: 12 hex digits.
constexpr std::size_t kMacDigits = 12;

// What the terminal answers to one negotiation command.
enum class Reply { kSilent, kSend };
// One chosen answer; AnswerWill starts from Send(kDont) and overrides it per option.
struct Answer {
    Reply reply;
    std::uint8_t command;  // the command sent when reply is kSend
};
// kSilent records the host's command in the tables but puts nothing on the wire.
constexpr Answer Silent() { return {Reply::kSilent, 0}; }
constexpr Answer Send(std::uint8_t command) { return {Reply::kSend, command}; }

// The window number as the host reads it: one decimal digit.
char WindowDigit(std::uint8_t windowNumber) {
    // Numbers above 9 are sent as '0', so the host always gets a single digit: 7 gives '7', 12
    // gives '0'.
    return static_cast<char>('0' + (windowNumber <= 9 ? windowNumber : 0));
}

}  // namespace

// ---------------------------------------------------------------------------
// The codec's commands

void TelnetOptions::OnNegotiation(std::uint8_t command, std::uint8_t option) {
    // Any command other than the four negotiation verbs is ignored.
    switch (command) {
    case kWill: AnswerWill(option); break;
    case kDo: AnswerDo(option); break;
    case kWont: AnswerWont(option); break;
    case kDont: AnswerDont(option); break;
    default: break;
    }
}

void TelnetOptions::OnIdentityCheck() {
    // Only the stream-cipher kind gets the two-byte reply; every other kind gets nothing.
    if (host_.Record().ServerType == kServerStreamCipher) {
        const std::uint8_t reply[] = {kIac, kIdentityReply};
        host_.Send(reply, sizeof reply);
    }
}

void TelnetOptions::OnIdentityQuery() {
    const SessionParams& record = host_.Record();
    if (record.ServerType == kServerAes) {
        // 16 bytes: IAC, NOP, the window digit, '.', then the MAC's first 12 characters. A shorter
        // or empty MAC leaves the remaining bytes zero, because the brace initializer zero-fills
        // the rest of the array.
        std::uint8_t reply[4 + kMacDigits] = {kIac, kNop, static_cast<std::uint8_t>(WindowDigit(record.WindowNumber)),
                                              '.'};
        const std::string mac = host_.LocalMac();
        std::memcpy(reply + 4, mac.data(), std::min(mac.size(), kMacDigits));
        host_.Send(reply, sizeof reply);
    } else if (record.ServerType == kServerStelnetd) {
        // The stelnetd kind gets the same first three bytes followed by a zero byte and no MAC;
        // other kinds get no reply.
        const std::uint8_t reply[] = {kIac, kNop, static_cast<std::uint8_t>(WindowDigit(record.WindowNumber)), 0};
        host_.Send(reply, sizeof reply);
    }
}

// ---------------------------------------------------------------------------
// Negotiation answers

void TelnetOptions::SendCommand(std::uint8_t command, std::uint8_t option) {
    const std::uint8_t bytes[] = {kIac, command, option};
    host_.Send(bytes, sizeof bytes);
}

// The codec builds the whole IAC SB option payload IAC SE frame; the size is narrowed to int
// because host_.Send takes an int length.
void TelnetOptions::SendSubnegotiation(std::uint8_t option, const std::uint8_t* payload, std::size_t length) {
    std::vector<std::uint8_t> bytes;
    TelnetCodec::EncodeSubnegotiation(option, payload, length, bytes);
    host_.Send(bytes.data(), static_cast<int>(bytes.size()));
}

// Picks the answer to the host's WILL; unless the option is listed below, the answer is DONT.
void TelnetOptions::AnswerWill(std::uint8_t option) {
    TelnetSession& s = session_;
    const std::uint8_t kind = host_.Record().ServerType;
    const bool aes = host_.AesNegotiated();
    Answer answer = Send(kDont);
    switch (option) {
    case kOptionEcho:
    case kOptionEndOfRecord:
        answer = Send(kDo);
        break;
    case kOptionSuppressGoAhead:
        answer = aes ? Silent() : Send(kDo);
        break;
    case kOptionStatus:
        answer = aes ? Silent() : Send(kDont);
        break;
    // For the AES kind the answer is WILL once AES is negotiated and WONT before; every other kind
    // keeps the default DONT.
    case kOptionEncrypt:
        // Only the AES kind speaks this option its own way; any other host
        // waits for a proper refusal.
        if (kind == kServerAes) {
            answer = Send(aes ? kWill : kWont);
        }
        break;
    case kOptionSessionStatus:
    // Both options are accepted only from the stream-cipher kind and refused for every other kind.
    case kOptionStreamCipherMode:
        answer = Send(kind == kServerStreamCipher ? kDo : kDont);
        break;
    default:
        break;
    }
    // A silent answer still records the WILL, so a later WONT is compared against the right state.
    if (answer.reply == Reply::kSilent) {
        s.hostForHim[option] = kWill;
        return;
    }
    // Repeat of an already answered WILL: sending the same answer again could make the host answer
    // back in a loop.
    if (s.answerForHim[option] == answer.command && s.hostForHim[option] == kWill) {
        return;
    }
    SendCommand(answer.command, option);
    s.answerForHim[option] = answer.command;
    s.hostForHim[option] = kWill;
}

// Shared tail of most DO answers: it sends the answer once and then records it. A host that
// repeats DO after the same answer gets nothing.
void TelnetOptions::AnswerDoGeneric(std::uint8_t option, std::uint8_t answer) {
    TelnetSession& s = session_;
    if (s.answerForUs[option] == answer && s.hostForUs[option] == kDo) {
        return;
    }
    SendCommand(answer, option);
    s.answerForUs[option] = answer;
    s.hostForUs[option] = kDo;
}

void TelnetOptions::AnswerDo(std::uint8_t option) {
    const bool aes = host_.AesNegotiated();
    // Under AES these options are only recorded as DO, with no reply.
    auto silent = [&] { session_.hostForUs[option] = kDo; };
    switch (option) {
    case kOptionEcho:
    case kOptionTerminalType:
    case kOptionBindVersion:
    case kOptionIdentity:
    case kOptionStreamCipherKey:
        // Both branches are void calls, so the conditional operator picks which one runs.
        aes ? silent() : AnswerDoGeneric(option, kWill);
        break;
    case kOptionSuppressGoAhead:
        AnswerDoGeneric(option, kWill);
        break;
    case kOptionWindowSize:
        aes ? silent() : AnswerWindowSize();
        break;
    case kOptionTerminalSpeed:
    case kOptionFlowControl:
    case kOptionXDisplay:
    case kOptionNewEnvironment:
        aes ? silent() : AnswerDoGeneric(option, kWont);
        break;
    case kOptionEncrypt:
        AnswerEncryptDo();
        break;
    case kOptionSessionStatus:
        AnswerSessionStatusDo();
        break;
    // For example DO 37 (kOptionAuthentication) falls here and gets WONT.
    default:  // AUTHENTICATION and every option the terminal does not offer
        AnswerDoGeneric(option, kWont);
        break;
    }
}

void TelnetOptions::AnswerEncryptDo() {
    TelnetSession& s = session_;
    // A non-AES kind refuses the option with WONT; the AES kind without negotiated AES answers
    // DONT.
    if (host_.Record().ServerType != kServerAes) {
        AnswerDoGeneric(kOptionEncrypt, kWont);
    } else if (!host_.AesNegotiated()) {
        AnswerDoGeneric(kOptionEncrypt, kDont);
    } else if (!(s.answerForUs[kOptionEncrypt] == kDo && s.hostForUs[kOptionEncrypt] == kDo)) {
        // The first DO after AES is negotiated gets DO followed by a one-byte subnegotiation.
        // Afterwards the tables hold DO/DO, so a repeated DO sends nothing.
        SendCommand(kDo, kOptionEncrypt);
        const std::uint8_t start[] = {5};
        SendSubnegotiation(kOptionEncrypt, start, sizeof start);
        s.answerForUs[kOptionEncrypt] = kDo;
        s.hostForUs[kOptionEncrypt] = kDo;
    }
}

void TelnetOptions::AnswerSessionStatusDo() {
    TelnetSession& s = session_;
    // Version 1.1 answers a plain WILL. Other versions answer by sending the status subnegotiation
    // instead of WILL, but still record WILL/DO so that a repeated DO is ignored.
    if (host_.BindVersion().IsOneOne()) {
        AnswerDoGeneric(kOptionSessionStatus, kWill);
    } else if (!(s.answerForUs[kOptionSessionStatus] == kWill && s.hostForUs[kOptionSessionStatus] == kDo)) {
        SendSessionStatus();
        s.answerForUs[kOptionSessionStatus] = kWill;
        s.hostForUs[kOptionSessionStatus] = kDo;
    }
}

void TelnetOptions::AnswerWindowSize() {
    TelnetSession& s = session_;
    std::uint16_t rows = 0;
    std::uint16_t columns = 0;
    // GetTelnetWindowSize returns 1 here, so this refusal branch is only reached if that method
    // can return 0.
    if (GetTelnetWindowSize(&rows, &columns) == 0) {
        AnswerDoGeneric(kOptionWindowSize, kWont);
        return;
    }
    // A host that asks again gets the size again, but not a second WILL.
    if (!(s.answerForUs[kOptionWindowSize] == kWill && s.hostForUs[kOptionWindowSize] == kDo)) {
        SendCommand(kWill, kOptionWindowSize);
    }
    // Each value goes out big-endian, columns first: 80 columns and 25 rows give {0, 80, 0, 25}.
    const std::uint8_t size[] = {static_cast<std::uint8_t>(columns >> 8),
                                 static_cast<std::uint8_t>(columns & 0xFF),
                                 static_cast<std::uint8_t>(rows >> 8),
                                 static_cast<std::uint8_t>(rows & 0xFF)};
    SendSubnegotiation(kOptionWindowSize, size, sizeof size);
    // The size is sent again on every DO; only the WILL before it is sent once.
    s.answerForUs[kOptionWindowSize] = kWill;
    s.hostForUs[kOptionWindowSize] = kDo;
}

// The host's WONT is always confirmed with DONT, unless it was already confirmed. The tables are
// updated either way.
void TelnetOptions::AnswerWont(std::uint8_t option) {
    TelnetSession& s = session_;
    if (!(s.answerForHim[option] == kDont && s.hostForHim[option] == kWont)) {
        SendCommand(kDont, option);
    }
    s.answerForHim[option] = kDont;
    s.hostForHim[option] = kWont;
}

void TelnetOptions::AnswerDont(std::uint8_t option) {
    TelnetSession& s = session_;
    // Mirror of AnswerWont on our side: DONT is confirmed with WONT once.
    if (!(s.answerForUs[option] == kWont && s.hostForUs[option] == kDont)) {
        SendCommand(kWont, option);
    }
    s.answerForUs[option] = kWont;
    s.hostForUs[option] = kDont;
}

// Rows depend only on the record's EditLines25 flag: nonzero gives 25, zero gives 24. Columns are
// always 80.
int TelnetOptions::GetTelnetWindowSize(std::uint16_t* rows, std::uint16_t* columns) {
    *rows = host_.Record().EditLines25 != 0 ? 25 : 24;
    *columns = 80;
    return 1;
}

// ---------------------------------------------------------------------------
// Subnegotiations

void TelnetOptions::SendSessionStatus() {
    // The payload is IS followed by the stored status byte. The byte is zero until the host sends
    // its own status through TakeSessionStatus.
    const std::uint8_t payload[] = {kSubIs, sessionStatus_};
    SendSubnegotiation(kOptionSessionStatus, payload, sizeof payload);
}

void TelnetOptions::SendTerminalType() {
    // IS followed by the name bytes, with no terminating NUL.
    const std::string name = host_.TerminalName(host_.Record().EmulationType);
    std::vector<std::uint8_t> payload = {kSubIs};
    payload.insert(payload.end(), name.begin(), name.end());
    SendSubnegotiation(kOptionTerminalType, payload.data(), payload.size());
}

void TelnetOptions::SendIdentity() {
    const SessionParams& record = host_.Record();
    std::vector<std::uint8_t> payload = {kSubIs};
    // Version 1.1 identifies with IS plus the raw window number byte, not a digit. Other versions
    // send text such as "<ip>.3.<mac>" for window 3.
    if (host_.BindVersion().IsOneOne()) {
        payload.push_back(record.WindowNumber);
    } else {
        // snprintf cuts the text at 59 characters; strlen then copies only what was written. An
        // unknown IP or MAC leaves that part empty, as in ".3.".
        char text[60] = {};
        std::snprintf(text, sizeof text, "%s.%d.%s", host_.LocalIp().c_str(), static_cast<int>(record.WindowNumber),
                      host_.LocalMac().c_str());
        payload.insert(payload.end(), text, text + std::strlen(text));
    }
    SendSubnegotiation(kOptionIdentity, payload.data(), payload.size());
}

// Callers pass length of at least 1, so data[0] is readable. SEND is answered with our status, and
// IS with a value byte stores that byte.
void TelnetOptions::TakeSessionStatus(const std::uint8_t* data, std::size_t length) {
    if (data[0] == kSubSend) {
        SendSessionStatus();
    } else if (length >= 2 && data[0] == kSubIs) {
        sessionStatus_ = data[1];
        // Any nonzero status from the host ends the link. A status of 0 is only stored.
        if (sessionStatus_ != 0) {
            host_.GiveLinkUp();
        }
    }
}

void TelnetOptions::TakeStreamCipherMode(const std::uint8_t* data, std::size_t length) {
    // Only "IS mode" with the mode byte present is handled; anything shorter or other is dropped.
    if (length < 2 || data[0] != kSubIs) {
        return;
    }
    const std::uint8_t mode = data[1];
    // Version 1.1 accepts only mode 0; other versions accept 0 and 1. Any other mode makes the
    // code send our status, warn the user and give the link up.
    if (mode >= 2 || (host_.BindVersion().IsOneOne() && mode == 1)) {
        SendSessionStatus();
        platform::ShowMessageBox(kInvalidCipherModeText, kTelnetCaption, platform::kMbOk);
        host_.GiveLinkUp();
    } else {
        session_.streamCipherOn = mode;
    }
}

void TelnetOptions::OnSubnegotiation(std::uint8_t option, const std::uint8_t* data, std::size_t length) {
    // The status, version, identity and cipher-mode options are handled only for the stream-cipher
    // kind. Other kinds ignore them.
    const bool ownKind = host_.Record().ServerType == kServerStreamCipher;
    // A SEND needs at least one byte, so an empty subnegotiation is never treated as a request.
    const bool asked = length >= 1 && data[0] == kSubSend;
    switch (option) {
    case kOptionTerminalType:
        // Terminal type is answered for every kind, but not once AES is negotiated.
        if (!host_.AesNegotiated() && asked) {
            SendTerminalType();
        }
        break;
    case kOptionSessionStatus:
        if (ownKind && length >= 1) {
            TakeSessionStatus(data, length);
        }
        break;
    case kOptionBindVersion:
        if (ownKind && asked) {
            const BindProtocolVersion version = host_.BindVersion();
            // The minor number comes before the major one: version 1.3 goes out as {IS, 3, 1}.
            const std::uint8_t payload[] = {kSubIs, static_cast<std::uint8_t>(version.minor),
                                            static_cast<std::uint8_t>(version.major)};
            SendSubnegotiation(kOptionBindVersion, payload, sizeof payload);
        }
        break;
    case kOptionIdentity:
        if (ownKind && asked) {
            SendIdentity();
        }
        break;
    case kOptionStreamCipherMode:
        if (ownKind) {
            TakeStreamCipherMode(data, length);
        }
        break;
    case kOptionEncrypt:
    case kOptionStreamCipherKey:
    case kOptionPublicKey:
        // The key-exchange options are passed on for every server kind, with the data exactly as
        // received.
        host_.KeyExchange(option, data, length);
        break;
    default:
        break;
    }
}

}  // namespace kelvara::protocols
