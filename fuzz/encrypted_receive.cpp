// The encrypted receive path: a session of the first own kind or of the AES
// kind is brought to a running cipher (or left in its key exchange), then
// any bytes arrive in chunks drawn from the input. The bytes are deciphered
// and decoded; the layer must stay inside its buffers and return no more
// plain bytes than it was given, whatever the host sends in the exchange
// itself (option 38, 104 and 220 subnegotiations of any length); only the
// notice of a type-3 link, which stays in plain, may add to them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "terminal/protocols/EncryptedTelnet.h"
#include "terminal/protocols/ProtocolLayer.h"

namespace {

using kelvara::protocols::ProtocolLayer;

// The public-key step without a library: a fixed wrapped key.
int FixedWrap(const PublicKeyRecord&, const std::uint8_t*, int, std::uint8_t* out, int* outLength) {
    for (int k = 0; k < 128; ++k) {
        out[k] = static_cast<std::uint8_t>(k);
    }
    *outLength = 128;
    return 0;
}

std::string Sub(std::uint8_t option, const std::string& payload) {
    std::string out = {'\xff', '\xfa', static_cast<char>(option)};
    out += payload;
    out += "\xff\xf0";
    return out;
}

int Receive(ProtocolLayer& layer, std::string bytes) {
    std::vector<std::uint8_t> chunk(bytes.begin(), bytes.end());
    std::vector<std::uint8_t> plain;
    return layer.NetworkReceive(chunk.data(), static_cast<int>(chunk.size()), plain);
}

// Brings the session of `kind` to its running cipher; the AES kind to
// `aesType` (1 enciphered, 3 in plain).
void RunExchange(ProtocolLayer& layer, int kind, char aesType) {
    if (kind == 5) {
        Receive(layer, Sub(102, std::string("\x00\x01", 2)) + Sub(104, "\x01"));
        return;
    }
    Receive(layer, Sub(220, "\x01" + std::string(512, '\x31')));
    Receive(layer, Sub(38, std::string("\x01", 1) + aesType) + Sub(38, std::string("\x00", 1) + aesType + "\x01") +
                       Sub(38, std::string("\x03\x00", 2)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    kelvara::fuzzing::TelnetInput input;
    SessionParams& record = input.record;
    const int kind = (data[0] & 1) ? 3 : 5;
    record.ServerType = static_cast<std::uint8_t>(kind);
    record.WindowNumber = static_cast<std::uint8_t>(data[0] >> 4);

    kelvara::protocols::EncryptedTelnet cipher;
    cipher.UsePublicKeyEncrypt(FixedWrap);
    ProtocolLayer layer(input.engine, input.tcp, &cipher);
    layer.NetworkSessionStart();
    if (data[0] & 2) {
        RunExchange(layer, kind, (data[0] & 4) ? '\x03' : '\x01');
    }
    // The one text of the client's own that a chunk may add to the host's
    // bytes: the notice of a link left in plain.
    const int ownText = static_cast<int>(std::strlen(kelvara::protocols::kUnencipheredLinkNotice));

    // Chunks of 1 .. 64 bytes, their sizes drawn from the stream itself.
    const std::size_t chunkSeed = data[1];
    std::vector<std::uint8_t> plain;
    std::size_t at = 2;
    for (std::size_t turn = 0; at < size; ++turn) {
        const std::size_t length = kelvara::fuzzing::ChunkLength(chunkSeed, turn, 64, size - at);
        std::vector<std::uint8_t> chunk(data + at, data + at + length);
        const int count = layer.NetworkReceive(chunk.data(), static_cast<int>(chunk.size()), plain);
        if (count < 0 || count > static_cast<int>(length) + ownText ||
            static_cast<std::size_t>(count) != plain.size()) {
            std::abort();
        }
        at += length;
    }
    layer.TelnetSessionReset();
    return 0;
}
