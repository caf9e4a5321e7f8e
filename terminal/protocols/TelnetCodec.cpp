/*
 * Decodes the telnet byte stream with a state machine kept across calls. Decode alternates between
 * DecodeData, which copies runs of plain bytes up to the next IAC, and DecodeCommandByte, which
 * steps one byte at a time through the negotiation and subnegotiation states. Subnegotiation bytes
 * collect in subBuffer_ until IAC SE, or a new IAC SB, hands them to the sink through
 * DispatchSubnegotiation. Start must run first to take the session's settings, and Stop or Pause
 * called from a sink ends the Decode loop. The static encoders build outgoing data and
 * subnegotiation frames with 0xFF doubled.
 */
#include "terminal/protocols/TelnetCodec.h"

#include <cstring>

namespace kelvara::protocols {
namespace {

constexpr std::uint8_t kCr = '\r';
constexpr std::uint8_t kOptionTerminalTypeByte = 24;  // IAC NOP 24: the identity query
constexpr std::uint8_t kOptionPublicKeyByte = 220;
constexpr std::uint8_t kSubSendByte = 1;
// The public key's subnegotiation keeps bare IACs while it holds at most
// this many bytes.
constexpr std::size_t kPublicKeyBareIacLimit = 513;

// Returns null when the byte is absent from the range; every caller passes from below end.
const std::uint8_t* Find(const std::uint8_t* from, const std::uint8_t* end, std::uint8_t byte) {
    return static_cast<const std::uint8_t*>(std::memchr(from, byte, static_cast<std::size_t>(end - from)));
}

void Append(std::vector<std::uint8_t>& plain, const std::uint8_t* from, const std::uint8_t* to) {
    plain.insert(plain.end(), from, to);
}

}  // namespace

void TelnetCodec::Start(const TelnetCodecSettings& settings) {
    settings_ = settings;
    Reset();
}

// paused_ and consumed_ are left as they are; Decode resets both itself.
void TelnetCodec::Reset() {
    state_ = kStateData;
    stopped_ = false;
    subOption_ = 0;
    subLength_ = 0;
    subOverflow_ = false;
}

bool TelnetCodec::Decode(const std::uint8_t* data, std::size_t length, std::vector<std::uint8_t>& plain,
                         ITelnetCodecSink& sink) {
    consumed_ = 0;
    // A null buffer takes nothing and only reports whether the codec still runs; once stopped,
    // every call returns false at once.
    if (data == nullptr || stopped_) {
        return !stopped_;
    }
    // Cleared here so that a Pause from the previous call does not end this one before it starts.
    paused_ = false;
    const std::uint8_t* at = data;
    const std::uint8_t* const end = data + length;
    while (at < end && !stopped_ && !paused_) {
        if (state_ == kStateData || state_ == kStateAfterCr) {
            at = DecodeData(at, end, plain);
        } else {
            const std::uint8_t byte = *at++;
            // Set before the sink call, so Consumed() inside a callback already counts the command
            // byte being handled.
            consumed_ = static_cast<std::size_t>(at - data);
            DecodeCommandByte(byte, plain, sink);
        }
    }
    consumed_ = static_cast<std::size_t>(at - data);
    return !stopped_;
}

// Plain data up to the next IAC, found with memchr. With dropNulAfterCr a
// NUL right after a CR is dropped; the byte after such a CR is data either
// way and never itself starts a CR NUL pair.
const std::uint8_t* TelnetCodec::DecodeData(const std::uint8_t* at, const std::uint8_t* end,
                                            std::vector<std::uint8_t>& plain) {
    // A CR ended the last run, perhaps in the last chunk: exactly one byte is handled here, an IAC
    // starts a command, and a NUL is dropped only with dropNulAfterCr.
    if (state_ == kStateAfterCr) {
        state_ = kStateData;
        const std::uint8_t byte = *at;
        if (byte == kIac) {
            state_ = kStateAfterIac;
        } else if (byte != 0 || !settings_.dropNulAfterCr) {
            plain.push_back(byte);
        }
        return at + 1;
    }
    const std::uint8_t* iac = Find(at, end, kIac);
    const std::uint8_t* runEnd = iac != nullptr ? iac : end;
    if (!settings_.dropNulAfterCr) {
        Append(plain, at, runEnd);
    } else {
        const std::uint8_t* from = at;
        while (from < runEnd) {
            const std::uint8_t* cr = Find(from, runEnd, kCr);
            if (cr == nullptr) {
                Append(plain, from, runEnd);
                break;
            }
            Append(plain, from, cr + 1);
            from = cr + 1;
            if (from == runEnd) {
                state_ = kStateAfterCr;  // the pair may go on in the next chunk
                break;
            }
            // Example: CR NUL 'a' gives CR 'a', but CR CR NUL gives CR CR NUL, because the second
            // CR is taken as the byte after the first and is not looked at as a CR.
            if (*from != 0) {
                plain.push_back(*from);
            }
            ++from;
        }
    }
    if (iac == nullptr) {
        return end;
    }
    // The returned pointer is past the IAC, so the next loop turn reads the command byte one at a
    // time.
    state_ = kStateAfterIac;
    return iac + 1;
}

void TelnetCodec::DecodeCommandByte(std::uint8_t byte, std::vector<std::uint8_t>& plain, ITelnetCodecSink& sink) {
    switch (state_) {
    case kStateAfterIac:
        DecodeAfterIac(byte, plain, sink);
        break;
    // The byte after IAC NOP is swallowed whatever it is; only 24 reaches the sink.
    case kStateAfterNop:
        state_ = kStateData;
        if (byte == kOptionTerminalTypeByte) {
            sink.OnIdentityQuery();
        }
        break;
    case kStateWill:
        state_ = kStateData;
        sink.OnNegotiation(kWill, byte);
        break;
    case kStateDo:
        state_ = kStateData;
        sink.OnNegotiation(kDo, byte);
        break;
    case kStateWont:
        state_ = kStateData;
        sink.OnNegotiation(kWont, byte);
        break;
    case kStateDont:
        state_ = kStateData;
        sink.OnNegotiation(kDont, byte);
        break;
    // IAC SB IAC needs a second IAC to make option 255; any other byte abandons the subnegotiation
    // and returns to data.
    case kStateSubStart:
        if (byte == kIac) {
            state_ = kStateSubStartIac;
        } else {
            BeginSubnegotiation(byte);
        }
        break;
    case kStateSubStartIac:
        if (byte == kIac) {
            BeginSubnegotiation(kIac);
        } else {
            state_ = kStateData;
        }
        break;
    case kStateSubData:
        if (byte == kIac) {
            state_ = kStateSubAfterIac;
        } else {
            AppendSubnegotiationByte(byte);
        }
        break;
    case kStateSubAfterIac:
        DecodeSubAfterIac(byte, sink);
        break;
    // Any unexpected state falls back to plain data.
    default:
        state_ = kStateData;
        break;
    }
}

void TelnetCodec::DecodeAfterIac(std::uint8_t byte, std::vector<std::uint8_t>& plain, ITelnetCodecSink& sink) {
    state_ = kStateData;
    switch (byte) {
    case kIdentityReply:
        sink.OnIdentityCheck();
        break;
    case kEor:
        break;
    case kNop:
        // Only the kinds that send an identity query after NOP have a byte
        // to swallow; elsewhere the next byte is data.
        if (settings_.nopTakesQueryByte) {
            state_ = kStateAfterNop;
        }
        break;
    // The buffer is cleared here and again by BeginSubnegotiation once the option byte arrives.
    case kSb:
        state_ = kStateSubStart;
        subLength_ = 0;
        subOverflow_ = false;
        break;
    case kWill: state_ = kStateWill; break;
    case kWont: state_ = kStateWont; break;
    case kDo: state_ = kStateDo; break;
    case kDont: state_ = kStateDont; break;
    case kIac:
        plain.push_back(kIac);
        break;
    // IAC followed by any other byte keeps that byte as data when it is below 0x80 and drops it
    // otherwise; the IAC itself is always dropped.
    default:
        if (byte < 0x80) {
            plain.push_back(byte);
        }
        break;
    }
}

void TelnetCodec::DecodeSubAfterIac(std::uint8_t byte, ITelnetCodecSink& sink) {
    // IAC SE dispatches and clears the option. IAC SB dispatches what was collected and starts
    // another, with subOption_ kept until the new option byte arrives.
    if (byte == kSe) {
        state_ = kStateData;
        DispatchSubnegotiation(sink);
        subOption_ = 0;
    } else if (byte == kSb) {
        state_ = kStateSubStart;
        DispatchSubnegotiation(sink);
    } else if (byte == kIac) {
        AppendSubnegotiationByte(kIac);
        state_ = kStateSubData;
    } else if (settings_.aesKind) {
        // The public key travels with bare IACs in it; any other byte waits
        // here for SE, SB or IAC.
        if (subOption_ == kOptionPublicKeyByte && subLength_ >= 1 && subBuffer_[0] == kSubSendByte &&
            subLength_ <= kPublicKeyBareIacLimit) {
            // Only for option 220 whose data starts with the send byte 1 and holds at most 513
            // bytes so far: both the IAC and its follower become key data. In any other case the
            // byte is dropped.
            AppendSubnegotiationByte(kIac);
            AppendSubnegotiationByte(byte);
            state_ = kStateSubData;
        }
    } else {
        // Outside the AES kind, IAC followed by anything but SE, SB or IAC abandons the
        // subnegotiation without dispatching it.
        state_ = kStateData;
    }
}

void TelnetCodec::BeginSubnegotiation(std::uint8_t option) {
    subOption_ = option;
    subLength_ = 0;
    subOverflow_ = false;
    state_ = kStateSubData;
}

void TelnetCodec::AppendSubnegotiationByte(std::uint8_t byte) {
    // Bytes past the capacity are not stored; the flag makes DispatchSubnegotiation drop the whole
    // subnegotiation.
    if (subLength_ < sizeof subBuffer_) {
        subBuffer_[subLength_++] = byte;
    } else {
        subOverflow_ = true;
    }
}

// The pointer handed to the sink is the codec's own buffer, which the next subnegotiation
// overwrites. The length and the flag are reset before the sink runs.
void TelnetCodec::DispatchSubnegotiation(ITelnetCodecSink& sink) {
    const bool overflow = subOverflow_;
    const std::size_t length = subLength_;
    subLength_ = 0;
    subOverflow_ = false;
    if (!overflow) {  // an over-long subnegotiation is dropped whole
        sink.OnSubnegotiation(subOption_, subBuffer_, length);
    }
}

// Example: CR 0xFF gives CR NUL 0xFF 0xFF, or CR 0xFF 0xFF with bareCr. A null pointer appends
// nothing.
void TelnetCodec::EncodeData(const std::uint8_t* data, std::size_t length, bool bareCr,
                             std::vector<std::uint8_t>& wire) {
    if (data == nullptr) {
        return;
    }
    for (std::size_t k = 0; k < length; ++k) {
        const std::uint8_t byte = data[k];
        wire.push_back(byte);
        if (byte == kCr && !bareCr) {
            wire.push_back(0);
        } else if (byte == kIac) {
            wire.push_back(kIac);
        }
    }
}

// Example: option 24 with payload 0 'x' gives IAC SB 24 0 'x' IAC SE. The option byte itself is
// written once.
void TelnetCodec::EncodeSubnegotiation(std::uint8_t option, const std::uint8_t* payload, std::size_t length,
                                       std::vector<std::uint8_t>& wire) {
    const std::uint8_t head[] = {kIac, kSb, option};
    wire.insert(wire.end(), head, head + sizeof head);
    for (std::size_t k = 0; k < length; ++k) {
        wire.push_back(payload[k]);
        if (payload[k] == kIac) {
            wire.push_back(kIac);  // a data byte 255 never ends the frame
        }
    }
    wire.push_back(kIac);
    wire.push_back(kSe);
}

}  // namespace kelvara::protocols
