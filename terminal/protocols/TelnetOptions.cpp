// The telnet parser: host data apart from telnet commands, the answers to
// option negotiation and the subnegotiations of terminal type, window size
// and the own server kinds' identity and status options.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "sessionobjects/settingdata/SessionParams.h"
#include "terminal/protocols/ProtocolLayer.h"

namespace kelvara::protocols {
namespace {

constexpr const char* kInvalidCipherModeText = "无效的加密方式, 将断开网络连接!";
constexpr const char* kTelnetCaption = "kelv-telnet";

// The own subnegotiation codes: 1 asks, 0 tells.
constexpr std::uint8_t kSubSend = 1;
constexpr std::uint8_t kSubIs = 0;

// What the terminal answers to one negotiation command.
enum class Reply { kSilent, kSend };
struct Answer {
    Reply reply;
    std::uint8_t command;  // the command sent when reply is kSend
};
constexpr Answer Silent() { return {Reply::kSilent, 0}; }
constexpr Answer Send(std::uint8_t command) { return {Reply::kSend, command}; }

// The window number as the host reads it: one decimal digit.
char WindowDigit(std::uint8_t windowNumber) {
    return static_cast<char>('0' + (windowNumber <= 9 ? windowNumber : 0));
}

}  // namespace

// ---------------------------------------------------------------------------
// The parser

bool ProtocolLayer::ParseTelnetByte(std::uint8_t byte, std::uint8_t* plain, int* plainCount) {
    TelnetSession& s = telnet_;
    const std::uint8_t kind = Record().ServerType;
    auto emit = [&](std::uint8_t b) { plain[(*plainCount)++] = b; };

    switch (s.parserState) {
    case kStateData:
        if (byte == kIac) {
            s.parserState = kStateAfterIac;
        } else {
            emit(byte);
            if (byte == '\r') {
                s.parserState = kStateAfterCr;
            }
        }
        break;
    case kStateAfterCr:
        s.parserState = kStateData;
        if (byte == kIac) {
            s.parserState = kStateAfterIac;
        } else if (byte != 0 || Record().Crlf == 0) {
            emit(byte);
        }
        break;
    case kStateAfterIac:
        s.parserState = kStateData;
        switch (byte) {
        case kIdentityReply:
            if (kind == kServerStreamCipher) {
                const std::uint8_t reply[] = {kIac, kIdentityReply};
                CipherSend(s.unit, reply, sizeof reply);
            }
            break;
        case kEor:
            break;
        case kNop:
            // Only the kinds that send an identity query after NOP have a
            // byte to swallow; elsewhere the next byte is data.
            if (kind == kServerStelnetd || kind == kServerAes) {
                s.parserState = kStateAfterNop;
            }
            break;
        case kSb:
            s.parserState = kStateSubStart;
            s.subLength = 0;
            s.subOverflow = false;
            break;
        case kWill: s.parserState = kStateWill; break;
        case kWont: s.parserState = kStateWont; break;
        case kDo: s.parserState = kStateDo; break;
        case kDont: s.parserState = kStateDont; break;
        case kIac:
            emit(kIac);
            break;
        default:
            if (byte < 0x80) {
                emit(byte);
            }
            break;
        }
        break;
    case kStateAfterNop:
        s.parserState = kStateData;
        if (byte == kOptionTerminalType) {
            AnswerIdentityQuery();
        }
        break;
    case kStateWill:
        s.parserState = kStateData;
        AnswerWill(byte);
        break;
    case kStateDo:
        s.parserState = kStateData;
        AnswerDo(byte);
        break;
    case kStateWont:
        s.parserState = kStateData;
        AnswerWont(byte);
        break;
    case kStateDont:
        s.parserState = kStateData;
        AnswerDont(byte);
        break;
    case kStateSubStart:
        if (byte == kIac) {
            s.parserState = kStateSubStartIac;
        } else {
            s.subOption = byte;
            s.subLength = 0;
            s.subOverflow = false;
            s.parserState = kStateSubData;
        }
        break;
    case kStateSubStartIac:
        if (byte == kIac) {
            s.subOption = kIac;
            s.subLength = 0;
            s.subOverflow = false;
            s.parserState = kStateSubData;
        } else {
            s.parserState = kStateData;
        }
        break;
    case kStateSubData:
        if (byte == kIac) {
            s.parserState = kStateSubAfterIac;
        } else {
            AppendSubnegotiationByte(byte);
        }
        break;
    case kStateSubAfterIac:
        if (byte == kSe) {
            s.parserState = kStateData;
            DispatchSubnegotiation();
            s.subOption = 0;
        } else if (byte == kSb) {
            s.parserState = kStateSubStart;
            DispatchSubnegotiation();
        } else if (byte == kIac) {
            AppendSubnegotiationByte(kIac);
            s.parserState = kStateSubData;
        } else if (kind == kServerAes) {
            // The public key travels with bare IACs in it.
            if (s.subOption == kOptionPublicKey && s.subLength >= 1 && s.subBuffer[0] == kSubSend &&
                s.subLength <= 513) {
                AppendSubnegotiationByte(kIac);
                AppendSubnegotiationByte(byte);
                s.parserState = kStateSubData;
            }
        } else {
            s.parserState = kStateData;
        }
        break;
    default:
        s.parserState = kStateData;
        break;
    }
    return !s.linkDropped;
}

void ProtocolLayer::AppendSubnegotiationByte(std::uint8_t byte) {
    TelnetSession& s = telnet_;
    if (s.subLength < sizeof s.subBuffer) {
        s.subBuffer[s.subLength++] = byte;
    } else {
        s.subOverflow = true;
    }
}

void ProtocolLayer::DispatchSubnegotiation() {
    TelnetSession& s = telnet_;
    const bool overflow = s.subOverflow;
    const std::size_t length = s.subLength;
    s.subLength = 0;
    s.subOverflow = false;
    if (overflow) {
        return;  // an over-long subnegotiation is dropped whole
    }
    // A copy: an answer may start the next subnegotiation in the buffer.
    std::vector<std::uint8_t> data(s.subBuffer, s.subBuffer + length);
    TelnetSubnegotiation(s.unit, s.subOption, data.data(), static_cast<int>(data.size()));
}

// ---------------------------------------------------------------------------
// Negotiation answers

void ProtocolLayer::SendCommand(std::uint8_t command, std::uint8_t option) {
    const std::uint8_t bytes[] = {kIac, command, option};
    CipherSend(telnet_.unit, bytes, sizeof bytes);
}

void ProtocolLayer::SendSubnegotiation(std::uint8_t option, const std::uint8_t* payload,
                                       std::size_t length) {
    std::vector<std::uint8_t> bytes = {kIac, kSb, option};
    for (std::size_t k = 0; k < length; ++k) {
        bytes.push_back(payload[k]);
        if (payload[k] == kIac) {
            bytes.push_back(kIac);  // a data byte 255 never ends the frame
        }
    }
    bytes.push_back(kIac);
    bytes.push_back(kSe);
    CipherSend(telnet_.unit, bytes.data(), static_cast<int>(bytes.size()));
}

void ProtocolLayer::AnswerWill(std::uint8_t option) {
    TelnetSession& s = telnet_;
    const std::uint8_t kind = Record().ServerType;
    const bool aes = AesNegotiated();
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
    case kOptionEncrypt:
        // Only the AES kind speaks this option its own way; any other host
        // waits for a proper refusal.
        if (kind == kServerAes) {
            answer = Send(aes ? kWill : kWont);
        }
        break;
    case kOptionSessionStatus:
    case kOptionStreamCipherMode:
        answer = Send(kind == kServerStreamCipher ? kDo : kDont);
        break;
    default:
        break;
    }
    if (answer.reply == Reply::kSilent) {
        s.hostForHim[option] = kWill;
        return;
    }
    if (s.answerForHim[option] == answer.command && s.hostForHim[option] == kWill) {
        return;
    }
    SendCommand(answer.command, option);
    s.answerForHim[option] = answer.command;
    s.hostForHim[option] = kWill;
}

void ProtocolLayer::AnswerDoGeneric(std::uint8_t option, std::uint8_t answer) {
    TelnetSession& s = telnet_;
    if (s.answerForUs[option] == answer && s.hostForUs[option] == kDo) {
        return;
    }
    SendCommand(answer, option);
    s.answerForUs[option] = answer;
    s.hostForUs[option] = kDo;
}

void ProtocolLayer::AnswerDo(std::uint8_t option) {
    TelnetSession& s = telnet_;
    const std::uint8_t kind = Record().ServerType;
    const bool aes = AesNegotiated();
    auto silent = [&] { s.hostForUs[option] = kDo; };
    switch (option) {
    case kOptionEcho:
    case kOptionTerminalType:
    case kOptionBindVersion:
    case kOptionIdentity:
    case kOptionStreamCipherKey:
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
        if (kind != kServerAes) {
            AnswerDoGeneric(option, kWont);
        } else if (!aes) {
            AnswerDoGeneric(option, kDont);
        } else if (!(s.answerForUs[option] == kDo && s.hostForUs[option] == kDo)) {
            SendCommand(kDo, option);
            const std::uint8_t start[] = {5};
            SendSubnegotiation(option, start, sizeof start);
            s.answerForUs[option] = kDo;
            s.hostForUs[option] = kDo;
        }
        break;
    case kOptionSessionStatus:
        if (bindVersion_.major == 1 && bindVersion_.minor == 1) {
            AnswerDoGeneric(option, kWill);
        } else if (!(s.answerForUs[option] == kWill && s.hostForUs[option] == kDo)) {
            SendSessionStatus();
            s.answerForUs[option] = kWill;
            s.hostForUs[option] = kDo;
        }
        break;
    default:  // AUTHENTICATION and every option the terminal does not offer
        AnswerDoGeneric(option, kWont);
        break;
    }
}

void ProtocolLayer::AnswerWindowSize() {
    TelnetSession& s = telnet_;
    std::uint16_t rows = 0;
    std::uint16_t columns = 0;
    if (GetTelnetWindowSize(&rows, &columns) == 0) {
        AnswerDoGeneric(kOptionWindowSize, kWont);
        return;
    }
    // A host that asks again gets the size again, but not a second WILL.
    if (!(s.answerForUs[kOptionWindowSize] == kWill && s.hostForUs[kOptionWindowSize] == kDo)) {
        SendCommand(kWill, kOptionWindowSize);
    }
    const std::uint8_t size[] = {static_cast<std::uint8_t>(columns >> 8),
                                 static_cast<std::uint8_t>(columns & 0xFF),
                                 static_cast<std::uint8_t>(rows >> 8),
                                 static_cast<std::uint8_t>(rows & 0xFF)};
    SendSubnegotiation(kOptionWindowSize, size, sizeof size);
    s.answerForUs[kOptionWindowSize] = kWill;
    s.hostForUs[kOptionWindowSize] = kDo;
}

void ProtocolLayer::AnswerWont(std::uint8_t option) {
    TelnetSession& s = telnet_;
    if (!(s.answerForHim[option] == kDont && s.hostForHim[option] == kWont)) {
        SendCommand(kDont, option);
    }
    s.answerForHim[option] = kDont;
    s.hostForHim[option] = kWont;
}

void ProtocolLayer::AnswerDont(std::uint8_t option) {
    TelnetSession& s = telnet_;
    if (!(s.answerForUs[option] == kWont && s.hostForUs[option] == kDont)) {
        SendCommand(kWont, option);
    }
    s.answerForUs[option] = kWont;
    s.hostForUs[option] = kDont;
}

void ProtocolLayer::AnswerIdentityQuery() {
    const SessionParams& record = Record();
    if (record.ServerType == kServerAes) {
        std::uint8_t reply[16] = {kIac, kNop, static_cast<std::uint8_t>(WindowDigit(record.WindowNumber)),
                                  '.'};
        char mac[engine::kMacTextSize] = {};
        tcp_.GetTcpLocalMac(telnet_.unit, mac, sizeof mac);
        std::memcpy(reply + 4, mac, 12);
        CipherSend(telnet_.unit, reply, sizeof reply);
    } else if (record.ServerType == kServerStelnetd) {
        const std::uint8_t reply[] = {kIac, kNop,
                                      static_cast<std::uint8_t>(WindowDigit(record.WindowNumber)), 0};
        CipherSend(telnet_.unit, reply, sizeof reply);
    }
}

int ProtocolLayer::GetTelnetWindowSize(std::uint16_t* rows, std::uint16_t* columns) {
    *rows = Record().EditLines25 != 0 ? 25 : 24;
    *columns = 80;
    return 1;
}

// ---------------------------------------------------------------------------
// Subnegotiations

void ProtocolLayer::SendSessionStatus() {
    const std::uint8_t payload[] = {kSubIs, sessionStatus_};
    SendSubnegotiation(kOptionSessionStatus, payload, sizeof payload);
}

void ProtocolLayer::SendTerminalType() {
    const std::string name = engine_.TerminalName(Record().EmulationType);
    std::vector<std::uint8_t> payload = {kSubIs};
    payload.insert(payload.end(), name.begin(), name.end());
    SendSubnegotiation(kOptionTerminalType, payload.data(), payload.size());
}

void ProtocolLayer::SendIdentity() {
    const SessionParams& record = Record();
    std::vector<std::uint8_t> payload = {kSubIs};
    if (bindVersion_.major == 1 && bindVersion_.minor == 1) {
        payload.push_back(record.WindowNumber);
    } else {
        char ip[16] = {};
        if (tcp_.GetTcpLocalIp(telnet_.unit, ip, sizeof ip) == nullptr) {
            ip[0] = '\0';
        }
        char mac[engine::kMacTextSize] = {};
        tcp_.GetTcpLocalMac(telnet_.unit, mac, sizeof mac);
        char text[60] = {};
        std::snprintf(text, sizeof text, "%s.%d.%s", ip, static_cast<int>(record.WindowNumber), mac);
        payload.insert(payload.end(), text, text + std::strlen(text));
    }
    SendSubnegotiation(kOptionIdentity, payload.data(), payload.size());
}

void ProtocolLayer::GiveLinkUp() {
    telnet_.linkDropped = true;
    engine_.DropHostConnection(telnet_.unit);
}

void ProtocolLayer::TelnetSubnegotiation(int /*unit*/, std::uint8_t option, const std::uint8_t* data,
                                         int length) {
    const bool ownKind = Record().ServerType == kServerStreamCipher;
    switch (option) {
    case kOptionTerminalType:
        if (!AesNegotiated() && length >= 1 && data[0] == kSubSend) {
            SendTerminalType();
        }
        break;
    case kOptionSessionStatus:
        if (!ownKind || length < 1) {
            break;
        }
        if (data[0] == kSubSend) {
            SendSessionStatus();
        } else if (length >= 2 && data[0] == kSubIs) {
            sessionStatus_ = data[1];
            if (sessionStatus_ != 0) {
                GiveLinkUp();
            }
        }
        break;
    case kOptionBindVersion:
        if (ownKind && length >= 1 && data[0] == kSubSend) {
            const std::uint8_t payload[] = {kSubIs, static_cast<std::uint8_t>(bindVersion_.minor),
                                            static_cast<std::uint8_t>(bindVersion_.major)};
            SendSubnegotiation(kOptionBindVersion, payload, sizeof payload);
        }
        break;
    case kOptionIdentity:
        if (ownKind && length >= 1 && data[0] == kSubSend) {
            SendIdentity();
        }
        break;
    case kOptionStreamCipherMode:
        if (ownKind && length >= 2 && data[0] == kSubIs) {
            const std::uint8_t mode = data[1];
            const bool oldVersion = bindVersion_.major == 1 && bindVersion_.minor == 1;
            if (mode >= 2 || (oldVersion && mode == 1)) {
                SendSessionStatus();
                platform::ShowMessageBox(kInvalidCipherModeText, kTelnetCaption, platform::kMbOk);
                GiveLinkUp();
            } else {
                telnet_.streamCipherOn = mode;
            }
        }
        break;
    case kOptionEncrypt:
    case kOptionStreamCipherKey:
    case kOptionPublicKey:
        cipher_.KeyExchange(*this, option, data, length);
        break;
    default:
        break;
    }
}

}  // namespace kelvara::protocols
