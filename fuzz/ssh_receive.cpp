// Received SSH-1 streams: the client is first brought to a step of its
// exchange by replaying what a real host of the dialect said (the test host,
// cipher "none", recorded once), then fed any bytes in any chunking. The
// client must stay inside its buffers, end the session cleanly on anything it
// cannot take, and never give output after it has ended.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "terminal/protocols/ProtocolLayer.h"
#include "terminal/protocols/SshClient.h"
#include "tests/support/Ssh1Peer.h"

namespace {

using kelvara::protocols::ProtocolLayer;
using kelvara::protocols::SshClient;

struct Session {
    kelvara::testing::RecordingProtocolEngine engine;
    kelvara::testing::RecordingTcpLink tcp;
    SshClient ssh;
    ProtocolLayer layer{engine, tcp, nullptr, &ssh};

    Session() {
        kelvara::testing::SetUpNetworkRecord(engine, tcp, 1, "127.0.0.1", 22);
        SessionParams& record = engine.record;
        record.WindowNumber = 1;
        record.FlagSpecial = 0x100;
        layer.NetworkSessionStart();
        Type("me\r");
        Type("secret\r");
    }
    void Type(const std::string& bytes) {
        layer.NetworkSendToHost(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
    }
    std::size_t Deliver(const std::uint8_t* bytes, std::size_t length) {
        std::vector<std::uint8_t> chunk(bytes, bytes + length);
        std::vector<std::uint8_t> plain;
        const int count = layer.NetworkReceive(chunk.data(), static_cast<int>(chunk.size()), plain);
        if (count < 0 || static_cast<std::size_t>(count) != plain.size()) {
            std::abort();
        }
        return plain.size();
    }
};

// The host's side of a whole login, one chunk per turn.
const std::vector<std::string>& RecordedHost() {
    static const std::vector<std::string> chunks = [] {
        kelvara::testing::Ssh1Peer::Script script;
        script.cipherChoice = 0;
        script.cipherMask = 1;  // "none": nothing depends on the session key
        kelvara::testing::Ssh1Peer peer(script);
        Session session;
        std::vector<std::string> said;
        std::string fromHost = peer.Greeting();
        for (int turn = 0; turn < 50 && !fromHost.empty(); ++turn) {
            said.push_back(fromHost);
            session.Deliver(reinterpret_cast<const std::uint8_t*>(fromHost.data()), fromHost.size());
            fromHost = peer.Feed(session.tcp.Take());
        }
        return said;
    }();
    return chunks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    kelvara::fuzzing::RecordedBoxes boxes;
    const std::vector<std::string>& host = RecordedHost();

    Session session;
    const std::size_t replayed = data[0] % (host.size() + 1);
    for (std::size_t k = 0; k < replayed; ++k) {
        session.Deliver(reinterpret_cast<const std::uint8_t*>(host[k].data()), host[k].size());
    }
    // Chunks of 1 .. 256 bytes, their sizes drawn from the stream itself;
    // with the top bit of the second byte every other chunk is typed.
    const bool typing = (data[1] & 0x80) != 0;
    std::size_t at = 2;
    std::size_t turn = 0;
    bool ended = false;
    while (at < size) {
        const std::size_t length = kelvara::fuzzing::ChunkLength(data[1], turn, 256, size - at);
        if (typing && turn % 2 == 1) {
            session.layer.NetworkSendToHost(data + at, static_cast<int>(length));
        } else {
            const std::size_t shown = session.Deliver(data + at, length);
            if (ended && shown > 0) {
                std::abort();  // output after the session ended
            }
        }
        ended = ended || session.ssh.State() == kelvara::protocols::kSshClosed;
        at += length;
        ++turn;
    }
    return 0;
}
