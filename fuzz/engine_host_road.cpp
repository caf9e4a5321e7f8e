// Host bytes, key words and user key definitions through the engine's host
// road: session record from the first bytes, then a stream of operations,
// among them new records, ends of old connections and printer runs through
// the terminal's printer side (direct printing) against a printer whose
// answers come from the input. Checks memory safety, that the road never
// recurses without bound and that every print run ends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "terminal/engine/session/Engine.h"
#include "terminal/engine/session/EngineSession.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/session/KeyboardEncoding.h"
#include "terminal/engine/session/MemorySessionStore.h"
#include "terminal/engine/road/OutputRouter.h"
#include "terminal/app/PrinterSide.h"
#include "fuzz/FuzzSupport.h"
#include "tests/support/EngineStandIns.h"

namespace {

using namespace kelvara::engine;

using kelvara::testing::RecordingNetworkLink;

// Unit answers taken in turn from the current operation's bytes: the
// printer status, how many bytes a write takes, the paper-end answer. The
// rest is the shared device stand-in.
class ScriptedDevices : public kelvara::testing::StandInDeviceUnits {
public:
    void Script(const std::uint8_t* bytes, std::size_t length) {
        script_.assign(bytes, bytes + length);
        next_ = 0;
        calls.clear();  // only the answers matter here
        lptOutput.clear();
        comWrites.clear();
    }
    int TcpUnitCommand(int unit, DeviceUnitCommand command, void* data) override {
        if (command == UNIT_STATUS) tcpState = Next(0) % 3;
        return StandInDeviceUnits::TcpUnitCommand(unit, command, data);
    }
    int LptUnitWrite(int unit, const std::uint8_t* bytes, int length) override {
        lptWriteLimits.assign(1, Next(2) % 4 - 1);
        return StandInDeviceUnits::LptUnitWrite(unit, bytes, length);
    }
    int ReadLptStatus() override {
        static const int kStatuses[] = {0, 1, 2, 3, 4, 255};
        return kStatuses[Next(0) % 6];
    }
    int PaperEndAnswer() {
        static const int kAnswers[] = {3, 4, 5, 9};
        return kAnswers[Next(0) % 4];
    }

private:
    // Past the script's end the printer is ready and takes a byte, and the
    // operator cancels: a printer busy for ever with an operator who always
    // goes on would never end, by the operator's choice.
    int Next(int otherwise) { return next_ < script_.size() ? script_[next_++] : otherwise; }
    std::vector<std::uint8_t> script_;
    std::size_t next_ = 0;
};

// The answer to every question comes from the input: Yes or No, from an
// operator or from a sink that answers by itself (whose No gives a print job
// up instead of cancelling printing).
class AnsweringSink : public kelvara::platform::IMessageSink {
public:
    int Show(std::string_view, std::string_view, unsigned, void*) override {
        return goesOn ? kelvara::platform::kIdYes : kelvara::platform::kIdNo;
    }
    bool AnswersItself() const override { return answersItself; }
    bool goesOn = false;
    bool answersItself = false;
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
    sink.answersItself = (data[7] >> 2) & 1;
    sink.goesOn = (data[7] >> 3) & 1;
    std::strcpy(record.LoginHint, "login:");
    std::strcpy(record.UserName, "user");
    record.BackgroundPrint = 0;  // direct printing: no printer thread
    data += 8;
    size -= 8;

    auto engine = std::make_unique<Engine>();
    RecordingNetworkLink network;
    kelvara::engine::MemorySessionStore session(*engine, record);
    ScriptedDevices devices;
    kelvara::app::PrinterSide printer(*engine, devices);
    kelvara::app::PrinterSideHooks printerHooks;
    printerHooks.waitPaperEnd = [&devices] { return devices.PaperEndAnswer(); };
    printer.SetHooks(printerHooks);
    engine->host.network = &network;
    engine->host.session = &session;
    engine->host.devices = &devices;
    engine->host.printer = &printer;
    StartEngine(*engine);
    printer.RegisterPrinterEvents();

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
        devices.Script(bytes, length);
        switch (tag % 9) {
        case 0: kelvara::testing::DeliverPlainNetworkBytes(*engine, bytes, n); break;
        case 1: OnSerialData(*engine, tag >> 3, bytes, n); break;
        case 2: SendToHost(*engine, bytes, n); break;
        case 3:
            for (std::size_t i = 0; i + 1 < length; i += 2) {
                TranslateKeyToHost(*engine, static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
            }
            break;
        case 4: ParseUserKeyDefinition(*engine, chunk.c_str()); break;
        case 5: AppendAuxOutput(*engine, bytes, static_cast<std::uint32_t>(length)); break;
        case 6: {
            SessionParams next = *engine->params;
            if (length > 0) next.CommunicationMode = bytes[0] & 1;
            if (length > 1) next.LocalMode = bytes[1] % 3;
            if (length > 2) next.UserVersion = bytes[2] % 20;
            if (length > 3) next.AutoLogin = bytes[3] & 1;
            if (length > 4) next.ComPorts[bytes[4] % 6].ComSpeed = bytes[4];
            ApplySessionRecord(*engine, next);
            break;
        }
        case 7: OnNetworkSessionEnded(*engine, NetworkGeneration(*engine) - (tag >> 4 & 1)); break;
        case 8:
            AppendAuxOutput(*engine, bytes, static_cast<std::uint32_t>(length));
            FlushAuxOutput(*engine);
            break;
        }
        data += length;
        size -= length;
    }
    kelvara::platform::SetMessageSink(nullptr);
    kelvara::platform::SetClock(nullptr);
    return 0;
}
