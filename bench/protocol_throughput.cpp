// Throughput of the telnet protocol layer: received chunks in, plain bytes
// for the terminal out, on the stand-in engine and TCP link of the tests.
// Streams, each 256 KiB, fed in chunks of 1 KiB and of 256 KiB (a chunk of
// 256 KiB is the most the window takes in at once):
//   plain telnet      the mixed GBK screen stream on a general host;
//   stream cipher     the same stream enciphered by a host of the first own
//                     kind after its key exchange;
//   102 switch pairs  that host turning its cipher off (IAC SB 102 0 0 IAC SE,
//                     enciphered) and on again (IAC SB 102 0 1 IAC SE, in
//                     plain), pair after pair, then a short enciphered tail;
//   AES text          the screen stream enciphered by a host of the AES kind
//                     (AES-128 in CFB-128 mode from ORDA_CRYPT in the program
//                     folder; left out when the library is not there).
// Every pass starts a fresh session and lets the host encipher its stream
// for that session's key; only the receive calls are timed. The plain bytes
// of every pass are checked against what the host meant to show, so a
// figure never stands for bytes the layer got wrong.
//
// Prints MB/s of received bytes per stream and chunk size, and the seconds
// of the slowest single pass.
//
//   protocol_throughput [seconds-per-measurement [stream-name-part]]
//   (default 0.3 s, every stream; a stream gets at least one pass)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchStreams.h"
#include "platform/MessageBox.h"
#include "terminal/protocols/AesLibrary.h"
#include "terminal/protocols/EncryptedTelnet.h"
#include "terminal/protocols/ProtocolLayer.h"
#include "terminal/protocols/StreamCipher.h"
#include "tests/support/ProtocolFakes.h"

namespace {

using Clock = std::chrono::steady_clock;
using kelvara::protocols::AesCfb128;
using kelvara::protocols::AesCfbStart;
using kelvara::protocols::AesCfbState;
using kelvara::protocols::AesLibrary;
using kelvara::protocols::EncryptedTelnet;
using kelvara::protocols::OrdaCryptLibrary;
using kelvara::protocols::ProtocolLayer;
using kelvara::protocols::StreamCipherCrypt;
using kelvara::protocols::StreamCipherInit;
using kelvara::protocols::StreamCipherState;

constexpr std::size_t kStreamSize = 256 * 1024;
constexpr int kWindowNumber = 3;

std::string Subnegotiation(std::uint8_t option, const std::string& payload) {
    std::string out = {'\xff', '\xfa', static_cast<char>(option)};
    out += payload;
    out += "\xff\xf0";
    return out;
}

// The bytes of a client's subnegotiation of `option` in `wire`, IAC IAC
// undone; empty when there is none.
std::string SubnegotiationPayload(const std::string& wire, std::uint8_t option) {
    const std::string start = {'\xff', '\xfa', static_cast<char>(option)};
    std::size_t at = wire.find(start);
    std::string payload;
    if (at == std::string::npos) {
        return payload;
    }
    for (at += start.size(); at + 1 < wire.size(); ++at) {
        if (wire[at] == '\xff') {
            if (wire[at + 1] == '\xf0') {
                return payload;
            }
            ++at;
        }
        payload.push_back(wire[at]);
    }
    return {};
}

// The host's side of one session: how it turns what it means to show into
// what it sends.
class HostCipher {
public:
    virtual ~HostCipher() = default;
    virtual std::string Encipher(const std::string& plain) = 0;
};

class StreamCipherHost final : public HostCipher {
public:
    explicit StreamCipherHost(const std::string& key) {
        StreamCipherInit(reinterpret_cast<const std::uint8_t*>(key.data()), static_cast<std::uint32_t>(key.size()),
                         &state_, 256);
    }
    std::string Encipher(const std::string& plain) override {
        std::string out(plain.size(), '\0');
        if (!plain.empty()) {
            StreamCipherCrypt(reinterpret_cast<const std::uint8_t*>(plain.data()),
                              reinterpret_cast<std::uint8_t*>(&out[0]), static_cast<int>(plain.size()), &state_);
        }
        return out;
    }

private:
    StreamCipherState state_{};
};

class AesHost final : public HostCipher {
public:
    AesHost(const AesLibrary& aes, const std::uint8_t* sessionValue) : aes_(aes) {
        AesCfbStart(aes_, state_, sessionValue, sessionValue + 16);
    }
    std::string Encipher(const std::string& plain) override {
        std::string out(plain.size(), '\0');
        AesCfb128(aes_, state_, reinterpret_cast<const std::uint8_t*>(plain.data()),
                  reinterpret_cast<std::uint8_t*>(&out[0]), plain.size(), true);
        return out;
    }

private:
    const AesLibrary& aes_;
    AesCfbState state_{};
};

// The AES kind's public-key step, played without RSA: the host of this
// benchmark reads the session value straight off the call.
std::uint8_t g_aesSessionValue[32];
int KeepSessionValue(const PublicKeyRecord&, const std::uint8_t* in, int length, std::uint8_t* out, int* outLength) {
    std::memcpy(g_aesSessionValue, in, std::min<std::size_t>(sizeof g_aesSessionValue, length));
    std::memset(out, 0, 128);
    *outLength = 128;
    return 0;
}

// One telnet session of a server kind on the stand-ins, up to where its
// host enciphers (or, on a general host, at once).
struct Session {
    kelvara::testing::TelnetStandIns standIns;
    EncryptedTelnet cipher;
    std::unique_ptr<ProtocolLayer> layer;
    std::unique_ptr<HostCipher> host;  // null on a plain session
    std::vector<std::uint8_t> plain;

    explicit Session(int serverType) {
        SessionParams& record = standIns.engine.record;
        record.ServerType = static_cast<std::uint8_t>(serverType);
        record.WindowNumber = kWindowNumber;
        cipher.UsePublicKeyEncrypt(KeepSessionValue);
        layer = std::make_unique<ProtocolLayer>(standIns.engine, standIns.tcp, &cipher);
        layer->NetworkSessionStart();
        standIns.tcp.Take();
    }

    std::string Receive(const std::string& bytes) {
        layer->NetworkReceive(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
                              plain);
        return std::string(plain.begin(), plain.end());
    }

    // The first own kind with bind-protocol 1.3: the host chooses the stream
    // cipher and asks for the key, then unwraps it as the host does.
    bool KeyStreamCipher() {
        Receive(Subnegotiation(102, std::string("\x00\x01", 2)) + Subnegotiation(104, "\x01"));
        const std::string payload = SubnegotiationPayload(standIns.tcp.Take(), 104);
        if (payload.size() != 257) {
            return false;
        }
        const std::string identity =
            standIns.tcp.localIp + "." + std::to_string(kWindowNumber) + "." + standIns.tcp.mac;
        std::vector<std::uint8_t> wrappingKey(identity.size());
        kelvara::protocols::StreamKeyRotate(reinterpret_cast<const std::uint8_t*>(identity.data()),
                                            wrappingKey.data(), static_cast<int>(identity.size()), kWindowNumber);
        StreamCipherState unwrap{};
        StreamCipherInit(wrappingKey.data(), static_cast<std::uint32_t>(wrappingKey.size()), &unwrap, 256);
        std::string key(256, '\0');
        StreamCipherCrypt(reinterpret_cast<const std::uint8_t*>(payload.data()) + 1,
                          reinterpret_cast<std::uint8_t*>(&key[0]), 256, &unwrap);
        host = std::make_unique<StreamCipherHost>(key);
        return true;
    }

    // The AES kind: the host's key, then the option-38 dialogue to type 1
    // and its start.
    bool KeyAes() {
        const AesLibrary* aes = OrdaCryptLibrary();
        if (aes == nullptr) {
            return false;
        }
        Receive(Subnegotiation(220, "\x01" + std::string(512, '\x31')));
        Receive(Subnegotiation(38, std::string("\x01\x01", 2)) + Subnegotiation(38, std::string("\x00\x01\x01", 3)) +
                Subnegotiation(38, std::string("\x03\x00", 2)));
        if (!cipher.Running()) {
            return false;
        }
        standIns.tcp.Take();
        host = std::make_unique<AesHost>(*aes, g_aesSessionValue);
        return true;
    }
};

// What one stream makes for a fresh session: the bytes the host sends and
// the plain bytes the terminal must get from them.
struct HostWrite {
    std::string wire;
    std::string shown;
};

struct StreamCase {
    const char* name;
    int serverType;
    // Keys the session; false when the stream cannot run here.
    std::function<bool(Session&)> key;
    std::function<HostWrite(Session&)> write;
};

const std::string& ScreenText() {
    static const std::string text = kelvara::bench::MixedGbkScreen(kStreamSize).substr(0, kStreamSize);
    return text;
}

HostWrite PlainText(Session&) { return {ScreenText(), ScreenText()}; }

HostWrite EncipheredText(Session& session) { return {session.host->Encipher(ScreenText()), ScreenText()}; }

// The host stops enciphering with its last enciphered bytes and starts
// again with its last plain ones, pair after pair.
HostWrite SwitchPairs(Session& session) {
    const std::string off = Subnegotiation(102, std::string("\x00\x00", 2));
    const std::string on = Subnegotiation(102, std::string("\x00\x01", 2));
    HostWrite write;
    write.wire.reserve(kStreamSize + 64);
    while (write.wire.size() < kStreamSize) {
        write.wire += session.host->Encipher(off);
        write.wire += on;
    }
    write.shown = "tail\r\n";
    write.wire += session.host->Encipher(write.shown);
    return write;
}

const StreamCase kStreams[] = {
    {"plain telnet", kelvara::protocols::kServerGeneral, [](Session&) { return true; }, PlainText},
    {"stream cipher", kelvara::protocols::kServerStreamCipher13, [](Session& s) { return s.KeyStreamCipher(); },
     EncipheredText},
    {"102 switch pairs", kelvara::protocols::kServerStreamCipher13, [](Session& s) { return s.KeyStreamCipher(); },
     SwitchPairs},
    {"AES text", kelvara::protocols::kServerAes, [](Session& s) { return s.KeyAes(); }, EncipheredText},
};

struct Figure {
    bool ran = false;
    double seconds = 0;
    double slowestPass = 0;
    std::size_t bytes = 0;
    int passes = 0;
};

// Passes until `budget` seconds of receiving have gone by; false when a
// pass gave the wrong plain bytes.
bool Measure(const StreamCase& stream, std::size_t chunk, double budget, Figure& figure) {
    while (figure.seconds < budget || figure.passes == 0) {
        Session session(stream.serverType);
        if (!stream.key(session)) {
            return true;  // not here (no ORDA_CRYPT): no figure
        }
        const HostWrite write = stream.write(session);
        std::string shown;
        double pass = 0;
        for (std::size_t at = 0; at < write.wire.size(); at += chunk) {
            const std::size_t length = std::min(chunk, write.wire.size() - at);
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(write.wire.data()) + at;
            const Clock::time_point start = Clock::now();
            session.layer->NetworkReceive(bytes, static_cast<int>(length), session.plain);
            pass += std::chrono::duration<double>(Clock::now() - start).count();
            shown.append(session.plain.begin(), session.plain.end());
        }
        if (shown != write.shown) {
            std::fprintf(stderr, "%s, chunk %zu: the plain bytes differ from what the host showed\n", stream.name,
                         chunk);
            return false;
        }
        figure.ran = true;
        figure.seconds += pass;
        figure.slowestPass = std::max(figure.slowestPass, pass);
        figure.bytes += write.wire.size();
        ++figure.passes;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const double budget = argc > 1 ? std::atof(argv[1]) : 0.3;
    const std::string only = argc > 2 ? argv[2] : "";
    kelvara::platform::RecordingMessageSink boxes;  // a failing set-up shows no box here
    kelvara::platform::ScopedMessageSink sink(&boxes);
    const std::size_t chunks[] = {1024, kStreamSize};

    std::printf("%-18s %7s %10s %9s %12s\n", "stream", "chunk", "MB/s", "passes", "slowest s");
    bool ok = true;
    for (const StreamCase& stream : kStreams) {
        if (!only.empty() && std::string(stream.name).find(only) == std::string::npos) {
            continue;
        }
        for (std::size_t chunk : chunks) {
            Figure figure;
            ok = Measure(stream, chunk, budget, figure) && ok;
            if (!figure.ran) {
                std::printf("%-18s %7zu %10s\n", stream.name, chunk, "-");
                continue;
            }
            std::printf("%-18s %7zu %10.1f %9d %12.4f\n", stream.name, chunk,
                        static_cast<double>(figure.bytes) / figure.seconds / 1e6, figure.passes, figure.slowestPass);
            std::fflush(stdout);
        }
    }
    if (!boxes.Boxes().empty()) {
        std::fprintf(stderr, "a session showed a message box: %s\n", boxes.Boxes()[0].text.c_str());
        ok = false;
    }
    return ok ? 0 : 1;
}
