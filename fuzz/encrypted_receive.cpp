// The encrypted receive path: a session of the first own kind or of the AES
// kind is brought to a running cipher (or left in its key exchange), then
// bytes arrive in chunks drawn from the input. The bytes are deciphered and
// decoded; the layer must stay inside its buffers and return no more plain
// bytes than it was given, whatever the host sends in the exchange itself
// (option 38, 104 and 220 subnegotiations of any length); only the notice
// of a type-3 link, which stays in plain, may add to them.
//
// The first byte: bit 0 the AES kind (else the first own kind with
// bind-protocol 1.3), bit 1 the key exchange first, bit 2 AES type 3, bits
// 4-7 the window number. Bit 3: the rest of the input is what the host means
// to send, and the test host of its kind enciphers it as the host does (the
// stream cipher off and on where the host's own IAC SB 102 0 <v> IAC SE say,
// AES from the start on), so that its commands reach the client: cipher
// switches, repeated starts and later keys. Else the rest arrives as it is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "terminal/protocols/EncryptedTelnet.h"
#include "terminal/protocols/ProtocolLayer.h"
#include "tests/support/EncryptedTelnetHosts.h"

namespace {

using kelvara::protocols::ProtocolLayer;
using kelvara::testing::Subnegotiation;

// The public-key step without a library: a fixed wrapped key. The session
// value it was given is kept for the host, as if it had unwrapped it.
std::string g_sessionValue;
int FixedWrap(const PublicKeyRecord&, const std::uint8_t* in, int length, std::uint8_t* out, int* outLength) {
    g_sessionValue.assign(reinterpret_cast<const char*>(in), static_cast<std::size_t>(length));
    for (int k = 0; k < 128; ++k) {
        out[k] = static_cast<std::uint8_t>(k);
    }
    *outLength = 128;
    return 0;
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
        Receive(layer, Subnegotiation(102, std::string("\x00\x01", 2)) + Subnegotiation(104, "\x01"));
        return;
    }
    Receive(layer, Subnegotiation(220, "\x01" + std::string(512, '\x31')));
    Receive(layer, Subnegotiation(38, std::string("\x01", 1) + aesType) +
                       Subnegotiation(38, std::string("\x00", 1) + aesType + "\x01") +
                       Subnegotiation(38, std::string("\x03\x00", 2)));
}

// What the host of the first own kind sends for `meant`: enciphered while
// its cipher is on, which each IAC SB 102 0 <v> IAC SE in it sets as the
// host does (the command itself the last enciphered or the last plain bytes).
std::string StreamHostWire(kelvara::testing::StreamCipherTestHost& host, const std::string& meant) {
    const std::string command = {'\xff', '\xfa', '\x66', '\x00'};
    std::string wire;
    std::size_t from = 0;
    std::size_t at = meant.find(command);
    while (at != std::string::npos) {
        if (at + 7 <= meant.size() && meant.compare(at + 5, 2, "\xff\xf0") == 0) {
            wire += host.Send(meant.substr(from, at - from));
            wire += host.SetCipherMode(static_cast<std::uint8_t>(meant[at + 4]));
            from = at + 7;
            at = meant.find(command, from);
        } else {
            at = meant.find(command, at + 1);
        }
    }
    return wire + host.Send(meant.substr(from));
}

// The host's own stream, enciphered by the test host of `kind` once the
// exchange has given it the client's key; as it is when there is none.
std::string HostWire(kelvara::fuzzing::TelnetInput& input, int kind, int aesType, const std::string& meant) {
    if (kind == 5) {
        const int window = input.record.WindowNumber;
        kelvara::testing::StreamCipherTestHost host(
            input.tcp.localIp + "." + std::to_string(window) + "." + input.tcp.mac, window);
        return host.TakeKeyReply(input.tcp.Take()) ? StreamHostWire(host, meant) : meant;
    }
    // The host's RSA key takes no part: FixedWrap handed the value over.
    static const kelvara::testing::OpenSslRsaKey rsaKey(1024);
    kelvara::testing::AesTestHost host(rsaKey, aesType);
    return host.StartFromSessionValue(g_sessionValue) ? host.Send(meant) : meant;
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

    const int aesType = (data[0] & 4) ? 3 : 1;
    g_sessionValue.clear();

    kelvara::protocols::EncryptedTelnet cipher;
    cipher.UsePublicKeyEncrypt(FixedWrap);
    ProtocolLayer layer(input.engine, input.tcp, &cipher);
    layer.NetworkSessionStart();
    if (data[0] & 2) {
        RunExchange(layer, kind, static_cast<char>(aesType));
    }
    std::string received(reinterpret_cast<const char*>(data) + 2, size - 2);
    if (data[0] & 8) {
        received = HostWire(input, kind, aesType, received);
    }
    // The one text of the client's own that a chunk may add to the host's
    // bytes: the notice of a link left in plain.
    const int ownText = static_cast<int>(std::strlen(kelvara::protocols::kUnencipheredLinkNotice));

    // Chunks of 1 .. 64 bytes, their sizes drawn from the stream itself.
    const std::size_t chunkSeed = data[1];
    std::vector<std::uint8_t> plain;
    std::size_t at = 0;
    for (std::size_t turn = 0; at < received.size(); ++turn) {
        const std::size_t length = kelvara::fuzzing::ChunkLength(chunkSeed, turn, 64, received.size() - at);
        std::vector<std::uint8_t> chunk(received.begin() + static_cast<std::ptrdiff_t>(at),
                                        received.begin() + static_cast<std::ptrdiff_t>(at + length));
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
