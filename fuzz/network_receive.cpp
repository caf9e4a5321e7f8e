// Received telnet streams: any bytes, in any chunking, on any server kind.
// The layer must stay inside its buffers, return no more plain bytes than it
// was given, and survive over-long and truncated commands. With the top bit
// of the first byte the same bytes are typed into the built-in login prompt
// instead (user name and password fields of the record taken from them too).
// Bit 3 of the second byte plugs a cipher in: on the first own kind the
// encrypted modes themselves (the host may choose the stream cipher, ask for
// the key and switch it off and on; what it sends then is deciphered with a
// key of the run's own), on the other kinds the AES kind's stand-in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "terminal/protocols/EncryptedTelnet.h"
#include "terminal/protocols/ProtocolLayer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    kelvara::fuzzing::TelnetInput input;
    SessionParams& record = input.record;
    record.ServerType = static_cast<std::uint8_t>(data[0] % 6);
    record.Crlf = data[1] & 1;
    record.EditLines25 = (data[1] >> 1) & 1;
    record.WindowNumber = static_cast<std::uint8_t>(data[1] >> 4);
    if (data[1] & 4) {
        std::strcpy(record.AdditionalData, "bpv:1.2");
    }
    const bool typed = (data[0] & 0x80) != 0;
    if (typed) {
        // The record's fields need not end with a NUL.
        record.ConnectionProtocol = 1;
        record.FlagSpecial = 0x100;
        record.AutoLogin = (data[1] & 0x40) ? 1 : 0;
        const std::size_t fill = size - 3 < sizeof record.UserName ? size - 3 : sizeof record.UserName;
        std::memcpy(record.UserName, data + 3, fill);
        std::memcpy(record.UserPassword, data + 3, fill);
    }
    kelvara::testing::AesNegotiatedStub aes;  // the answers of the AES branch run too
    kelvara::protocols::EncryptedTelnet encrypted;
    kelvara::protocols::ITelnetCipher* cipher = nullptr;
    if (data[1] & 8) {
        const bool streamKind = record.ServerType == 1 || record.ServerType == 5;
        cipher = streamKind ? static_cast<kelvara::protocols::ITelnetCipher*>(&encrypted) : &aes;
    }
    kelvara::protocols::ProtocolLayer layer(input.engine, input.tcp, cipher);
    layer.NetworkSessionStart();

    // Chunks of 1 .. 64 bytes, their sizes drawn from the stream itself.
    const std::size_t chunkSeed = data[2];
    std::size_t at = 3;
    std::size_t turn = 0;
    std::vector<std::uint8_t> plain;
    while (at < size) {
        const std::size_t length = kelvara::fuzzing::ChunkLength(chunkSeed, turn, 64, size - at);
        std::vector<std::uint8_t> chunk(data + at, data + at + length);
        if (typed) {
            const int taken = layer.NetworkSendToHost(chunk.data(), static_cast<int>(chunk.size()));
            if (taken < -1 || taken > static_cast<int>(length)) {
                std::abort();
            }
        } else {
            const int count = layer.NetworkReceive(chunk.data(), static_cast<int>(chunk.size()), plain);
            // Telnet never gives more plain bytes than it was given.
            if (count < 0 || count > static_cast<int>(length) || static_cast<std::size_t>(count) != plain.size()) {
                std::abort();
            }
        }
        at += length;
        ++turn;
    }
    return 0;
}
