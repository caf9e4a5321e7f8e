// The telnet codec: received bytes in, the host's data out as plain bytes,
// and its commands (negotiation, subnegotiation, the own identity query)
// out through a sink. It knows no session record, no socket and no engine:
// what it needs of the session is handed over once, at session start.
//
// The codec keeps its state across calls, so a command may be split across
// received chunks anywhere; decoding a stream in any pieces gives the same
// plain bytes and the same commands as decoding it whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvara::protocols {

// Telnet command bytes.
enum TelnetByte : std::uint8_t {
    kIac = 255,
    kDont = 254,
    kDo = 253,
    kWont = 252,
    kWill = 251,
    kSb = 250,
    kNop = 241,
    kSe = 240,
    kEor = 239,
    kIdentityReply = 0xCF,  // the host's identity query on the first own server kind
};

// The parser's states (one byte at a time outside plain data).
enum TelnetParserState : int {
    kStateData = 0,
    kStateAfterIac = 1,
    kStateSubStart = 2,       // after IAC SB
    kStateWill = 3,           // after IAC WILL: the option follows
    kStateDo = 4,
    kStateWont = 5,
    kStateDont = 6,
    kStateSubStartIac = 7,    // after IAC SB IAC
    kStateSubData = 8,
    kStateSubAfterIac = 9,
    kStateAfterCr = 10,
    kStateAfterNop = 11,
};

// A subnegotiation longer than this is dropped whole.
constexpr std::size_t kSubnegotiationCapacity = 4096;

// What the codec needs of the session, fixed at its start.
struct TelnetCodecSettings {
    // CR NUL from the host loses the NUL.
    bool dropNulAfterCr = false;
    // IAC NOP is followed by one query byte (the stelnetd and AES kinds);
    // elsewhere the byte after IAC NOP is data.
    bool nopTakesQueryByte = false;
    // The AES kind: inside subnegotiation 220 (the host's public key) a bare
    // IAC followed by another byte is key data, and after any other IAC
    // inside a subnegotiation the codec waits for SE, SB or IAC.
    bool aesKind = false;
};

// Where the codec reports the host's commands.
class ITelnetCodecSink {
public:
    virtual ~ITelnetCodecSink() = default;
    // IAC WILL/WONT/DO/DONT option.
    virtual void OnNegotiation(std::uint8_t command, std::uint8_t option) = 0;
    // One complete subnegotiation: the bytes between IAC SB option and
    // IAC SE (or the next IAC SB), IAC IAC already undone.
    virtual void OnSubnegotiation(std::uint8_t option, const std::uint8_t* data, std::size_t length) = 0;
    // IAC NOP 24 (with nopTakesQueryByte).
    virtual void OnIdentityQuery() = 0;
    // IAC 0xCF.
    virtual void OnIdentityCheck() = 0;
};

class TelnetCodec {
public:
    // A new session: every state cleared, the settings taken.
    void Start(const TelnetCodecSettings& settings);
    // The end of a session: every state cleared, the settings kept.
    void Reset();

    // Decodes received bytes: appends the plain bytes to `plain` and reports
    // the commands to `sink`, in stream order. Returns false, with the rest
    // of the bytes not looked at, once Stop() was called (a sink call may
    // call it).
    bool Decode(const std::uint8_t* data, std::size_t length, std::vector<std::uint8_t>& plain,
                ITelnetCodecSink& sink);
    // Nothing more is decoded until the next Start().
    void Stop() { stopped_ = true; }
    bool Stopped() const { return stopped_; }
    // From a sink call: Decode returns once the command that called the sink
    // is done, leaving the rest of its bytes for the caller to hand in again
    // (after it has looked at what the command changed).
    void Pause() { paused_ = true; }
    int State() const { return state_; }
    // During a sink call: how many bytes of those handed to Decode have been
    // taken, the command that called the sink included; once Decode has
    // returned, how many it took (all of them unless paused or stopped).
    std::size_t Consumed() const { return consumed_; }
    const TelnetCodecSettings& Settings() const { return settings_; }

    // Data for the wire: CR becomes CR NUL (CR alone with `bareCr`), 0xFF
    // becomes IAC IAC; appended to `wire`.
    static void EncodeData(const std::uint8_t* data, std::size_t length, bool bareCr,
                           std::vector<std::uint8_t>& wire);
    // IAC SB option, the payload with each 0xFF doubled, IAC SE; appended.
    static void EncodeSubnegotiation(std::uint8_t option, const std::uint8_t* payload, std::size_t length,
                                     std::vector<std::uint8_t>& wire);

private:
    const std::uint8_t* DecodeData(const std::uint8_t* at, const std::uint8_t* end,
                                   std::vector<std::uint8_t>& plain);
    void DecodeCommandByte(std::uint8_t byte, std::vector<std::uint8_t>& plain, ITelnetCodecSink& sink);
    void DecodeAfterIac(std::uint8_t byte, std::vector<std::uint8_t>& plain, ITelnetCodecSink& sink);
    void DecodeSubAfterIac(std::uint8_t byte, ITelnetCodecSink& sink);
    void BeginSubnegotiation(std::uint8_t option);
    void AppendSubnegotiationByte(std::uint8_t byte);
    void DispatchSubnegotiation(ITelnetCodecSink& sink);

    TelnetCodecSettings settings_;
    int state_ = kStateData;
    bool stopped_ = false;
    bool paused_ = false;
    std::size_t consumed_ = 0;
    // The subnegotiation being collected; it may span received chunks.
    std::uint8_t subOption_ = 0;
    std::uint8_t subBuffer_[kSubnegotiationCapacity] = {};
    std::size_t subLength_ = 0;
    bool subOverflow_ = false;
};

}  // namespace kelvara::protocols
