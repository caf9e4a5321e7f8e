// A telnet session on recording stand-ins: set the server kind, start, feed
// received chunks and read back the plain bytes and the answers sent.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "support/ProtocolFakes.h"
#include "terminal/protocols/EncryptedTelnet.h"
#include "terminal/protocols/ProtocolLayer.h"

namespace kelvara::protocols {

using kelvara::testing::AesNegotiatedStub;

inline std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

class TelnetFixture : public ::testing::Test {
protected:
    TelnetFixture() : sinkScope_(&boxes) {
        testing::SetUpNetworkRecord(engine, tcp, kProtocolTelnet, "host.example", 23);
        SessionParams& r = engine.record;
        r.WindowNumber = 3;
        r.EmulationType = 1;
    }

    // Starts a telnet session on server kind `kind`, the AES stub in place
    // when `aes`.
    void Start(int kind, bool aes = false) {
        engine.record.ServerType = static_cast<std::uint8_t>(kind);
        layer = std::make_unique<ProtocolLayer>(engine, tcp, aes ? &aesStub : nullptr);
        layer->NetworkSessionStart();
        tcp.Take();
    }

    std::string Feed(const std::string& chunk) {
        std::vector<std::uint8_t> buffer(chunk.begin(), chunk.end());
        std::vector<std::uint8_t> plain;
        const int n = layer->NetworkReceive(buffer.data(), static_cast<int>(buffer.size()), plain);
        EXPECT_GE(n, 0);
        EXPECT_EQ(static_cast<std::size_t>(n), plain.size());
        std::string text(plain.begin(), plain.end());
        // The host's bytes give no more plain bytes than came in; only the
        // client's own notice adds to them.
        const std::string notice = kUnencipheredLinkNotice;
        const std::size_t at = text.find(notice);
        const std::size_t own = at == std::string::npos ? 0 : notice.size();
        EXPECT_LE(text.size() - own, chunk.size());
        return text;
    }

    testing::RecordingProtocolEngine engine;
    testing::RecordingTcpLink tcp;
    AesNegotiatedStub aesStub;
    platform::RecordingMessageSink boxes;
    platform::ScopedMessageSink sinkScope_;
    std::unique_ptr<ProtocolLayer> layer;
};

}  // namespace kelvara::protocols
