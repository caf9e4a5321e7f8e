// Host bytes, key words and user key definitions through the engine's host
// road: session record from the first bytes, then a stream of operations.
// Checks memory safety and that the road never recurses without bound.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "terminal/engine/Engine.h"
#include "terminal/engine/EngineSession.h"
#include "terminal/engine/HostRoad.h"
#include "terminal/engine/KeyboardEncoding.h"

namespace {

using namespace kelvara::engine;

class PassThroughProtocol : public IProtocolLayer {
public:
    int NetworkSessionStart() override { return 0; }
    int NetworkSendToHost(const std::uint8_t*, int) override { return 0; }
    int NetworkReceive(std::uint8_t*, int length) override { return length; }
};

class QuietSession : public ISessionStore {
public:
    explicit QuietSession(const SessionParams& record, Engine& engine) : record_(record), engine_(engine) {}
    bool LoadCurrentSessionSettings(int kind) override {
        if (kind == kSettingsParameters) *engine_.params = record_;
        return true;
    }
    bool SaveCurrentSessionSettings(int) override { return true; }

private:
    SessionParams record_;
    Engine& engine_;
};

class AnsweringSink : public kelvara::platform::IMessageSink {
public:
    int Show(std::string_view, std::string_view, unsigned, void*) override { return kelvara::platform::kIdNo; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    static kelvara::platform::ManualClock clock;
    static AnsweringSink sink;
    kelvara::platform::SetClock(&clock);
    kelvara::platform::SetMessageSink(&sink);

    SessionParams record{};
    record.CommunicationMode = data[0] & 1;
    record.LocalMode = data[1] % 3;
    record.AutoLogin = data[2] & 1;
    record.EmulationType = data[3] & 7;
    record.ChineseCommunicationCode = data[4] & 3;
    record.UserVersion = data[5] % 20;
    record.FlagSpecial = data[6];
    record.PinpadCursorKey = data[7] & 1;
    record.PinpadAuxDigital = (data[7] >> 1) & 1;
    std::strcpy(record.LoginHint, "login:");
    std::strcpy(record.UserName, "user");
    data += 8;
    size -= 8;

    auto engine = std::make_unique<Engine>();
    PassThroughProtocol protocol;
    QuietSession session(record, *engine);
    engine->host.protocols = &protocol;
    engine->host.session = &session;
    StartEngine(*engine);

    // Operations: a tag byte, a length byte, then that many bytes.
    while (size >= 2) {
        const std::uint8_t tag = data[0];
        std::size_t length = data[1];
        data += 2;
        size -= 2;
        if (length > size) length = size;
        std::string chunk(reinterpret_cast<const char*>(data), length);
        auto* bytes = reinterpret_cast<std::uint8_t*>(chunk.data());
        const int n = static_cast<int>(length);
        switch (tag % 6) {
        case 0: OnNetworkData(*engine, 0, bytes, n); break;
        case 1: OnSerialData(*engine, tag >> 3, bytes, n); break;
        case 2: SendToHost(*engine, bytes, n); break;
        case 3:
            for (std::size_t i = 0; i + 1 < length; i += 2) {
                TranslateKeyToHost(*engine, static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
            }
            break;
        case 4: ParseUserKeyDefinition(*engine, chunk.c_str()); break;
        case 5: AppendAuxOutput(*engine, bytes, static_cast<std::uint32_t>(length)); break;
        }
        data += length;
        size -= length;
    }
    kelvara::platform::SetMessageSink(nullptr);
    kelvara::platform::SetClock(nullptr);
    return 0;
}
