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
//                     (AES-128 in CFB-128 mode; the client loads ORDA_CRYPT
//                     and ORDA_PUBKEY from the program folder).
// Every pass starts a fresh session and lets the host (the test hosts, on
// OpenSSL) encipher its stream for that session's key; only the receive
// calls are timed. The plain bytes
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
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchStreams.h"
#include "platform/MessageBox.h"
#include "terminal/protocols/EncryptedTelnet.h"
#include "terminal/protocols/ProtocolLayer.h"
#include "tests/support/EncryptedTelnetHosts.h"
#include "tests/support/ProtocolFakes.h"

namespace {

using Clock = std::chrono::steady_clock;
using kelvara::protocols::EncryptedTelnet;
using kelvara::protocols::ProtocolLayer;
using kelvara::testing::AesTestHost;
using kelvara::testing::StreamCipherTestHost;
using kelvara::testing::Subnegotiation;

constexpr std::size_t kStreamSize = 256 * 1024;
constexpr int kWindowNumber = 3;

const kelvara::testing::OpenSslRsaKey& AesHostKey() {
    static const kelvara::testing::OpenSslRsaKey key(1024);
    return key;
}

// One telnet session of a server kind on the stand-ins, up to where its
// host enciphers (or, on a general host, at once).
struct Session {
    kelvara::testing::TelnetStandIns standIns;
    EncryptedTelnet cipher;
    std::unique_ptr<ProtocolLayer> layer;
    std::unique_ptr<StreamCipherTestHost> streamHost;
    std::unique_ptr<AesTestHost> aesHost;
    std::vector<std::uint8_t> plain;

    explicit Session(int serverType) {
        SessionParams& record = standIns.engine.record;
        record.ServerType = static_cast<std::uint8_t>(serverType);
        record.WindowNumber = kWindowNumber;
        layer = std::make_unique<ProtocolLayer>(standIns.engine, standIns.tcp, &cipher);
        layer->NetworkSessionStart();
        standIns.tcp.Take();
    }

    void Receive(const std::string& bytes) {
        layer->NetworkReceive(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
                              plain);
    }

    // The first own kind with bind-protocol 1.3: the host chooses the stream
    // cipher, asks for the key and unwraps it.
    bool KeyStreamCipher() {
        const std::string identity =
            standIns.tcp.localIp + "." + std::to_string(kWindowNumber) + "." + standIns.tcp.mac;
        streamHost = std::make_unique<StreamCipherTestHost>(identity, kWindowNumber);
        Receive(StreamCipherTestHost::ChooseStreamCipher() + StreamCipherTestHost::AskForKey());
        return streamHost->TakeKeyReply(standIns.tcp.Take());
    }

    // The AES kind: the host's key (ORDA_PUBKEY wraps the client's reply),
    // then the option-38 dialogue to type 1 and its start.
    bool KeyAes() {
        aesHost = std::make_unique<AesTestHost>(AesHostKey());
        Receive(aesHost->OfferPublicKey());
        bool sawIac = false;
        if (!aesHost->TakeKeyReply(standIns.tcp.Take(), &sawIac)) {
            return false;
        }
        Receive(AesTestHost::Dialogue(1));
        standIns.tcp.Take();
        return cipher.Running();
    }

    std::string Encipher(const std::string& plainText) {
        return streamHost != nullptr ? streamHost->Send(plainText) : aesHost->Send(plainText);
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
    // Keys the session; false when that failed.
    std::function<bool(Session&)> key;
    std::function<HostWrite(Session&)> write;
};

const std::string& ScreenText() {
    static const std::string text = kelvara::bench::MixedGbkScreen(kStreamSize).substr(0, kStreamSize);
    return text;
}

HostWrite PlainText(Session&) { return {ScreenText(), ScreenText()}; }

HostWrite EncipheredText(Session& session) { return {session.Encipher(ScreenText()), ScreenText()}; }

// The host stops enciphering with its last enciphered bytes and starts
// again with its last plain ones, pair after pair.
HostWrite SwitchPairs(Session& session) {
    HostWrite write;
    write.wire.reserve(kStreamSize + 64);
    while (write.wire.size() < kStreamSize) {
        write.wire += session.streamHost->SetCipherMode(0);
        write.wire += session.streamHost->SetCipherMode(1);
    }
    write.shown = "tail\r\n";
    write.wire += session.Encipher(write.shown);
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
            std::fprintf(stderr, "%s: the session did not get its key\n", stream.name);
            return false;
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
                break;
            }
            std::printf("%-18s %7zu %10.3f %9d %12.4f\n", stream.name, chunk,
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
