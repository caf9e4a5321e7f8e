/*
 * Drives six serial ports for the engine's COM unit numbers. UNIT_INIT creates the CSerialWnd
 * objects. UNIT_OPEN opens a port with listener callbacks that route each hand-over through
 * RunAlone, so only one runs at a time. A line failure met by a read inside a hand-over is only
 * marked in `readFailed_`; DeliverToView ends the line after the view's handler returns, closing
 * the port and calling `lineLost`. Line settings come from a ComPortBlock through
 * ComLineSettingsOf; a block out of range marks the unit refused, and ComUnitCommand answers 0
 * while that mark stands.
 */
#include "terminal/devices/ComUnits.h"

#include "platform/Clock.h"
#include "terminal/engine/core/Profiles.h"

namespace kelvara::devices {
namespace {

// Indexed by slot, so slot 0 opens "com1:".
const char* const kPortNames[kComUnitCount] = {"com1:", "com2:", "com3:", "com4:", "com5:", "com6:"};

// ComSpeed 0-7 (1200 is code 1).
constexpr std::uint32_t kSpeeds[] = {9600, 1200, 2400, 4800, 19200, 38400, 57600, 115200};
// ComProtocol 0-2: none, XON/XOFF on input only, hardware.
constexpr int kHandshakes[] = {CSerial::EHandshakeOff, CSerial::EHandshakeInputOnly, CSerial::EHandshakeHardware};
// CheckMode 0 to 2 is handed to the port unchanged as the parity.
constexpr std::uint8_t kMaxCheckMode = 2;
constexpr std::uint32_t kCloseSettleMs = 10;
// Only the received-data event is asked of the port.
constexpr std::uint32_t kMaskReceivedOnly = platform::kEventReceived;
// When any aux port maps to this PhysicalCom value, slot 0 also gets the read wait.
constexpr std::uint8_t kAuxMappedToCom3 = 3;

// Unit numbers wrap onto the six slots: unit 7 is slot 1, unit 6 is slot 0, and a negative unit
// gives -1.
int SlotOf(int unit) { return unit < 0 ? -1 : unit % kComUnitCount; }

// A read failure that means the line is gone; a time-out or a port closed
// under the read does not.
bool IsLineFailure(std::int32_t error) {
    return error != kSerialOk && error != kErrorTimeout && error != platform::kErrorOperationAborted &&
           error != kErrorInvalidHandle;
}

}  // namespace

bool ComLineSettingsOf(const ComPortBlock& block, ComLineSettings* settings) {
    // On false, `settings` is left untouched.
    if (block.ComSpeed >= std::size(kSpeeds) || block.ComProtocol >= std::size(kHandshakes) ||
        block.CheckMode > kMaxCheckMode) {
        return false;
    }
    settings->baudRate = kSpeeds[block.ComSpeed];
    // Any nonzero DataBit means 7 data bits.
    settings->dataBits = block.DataBit != 0 ? 7 : 8;
    settings->parity = block.CheckMode;  // the parity check follows it; EnableCheck is not read
    settings->stopBits = block.StopBit != 0 ? CSerial::EStop2 : CSerial::EStop1;
    settings->handshake = kHandshakes[block.ComProtocol];
    return true;
}

ComUnits::ComUnits(platform::SerialDeviceFactory factory) : factory_(std::move(factory)) {}

// Ports are closed but not destroyed here; the unique_ptrs free them afterwards.
ComUnits::~ComUnits() { CloseAll(); }

CSerialWnd* ComUnits::Unit(int unit) {
    const int slot = SlotOf(unit);
    return slot < 0 ? nullptr : units_[slot].get();
}

void ComUnits::CloseAll() {
    for (auto& unit : units_) {
        if (unit) unit->Close();
    }
}

int ComUnits::RunAlone(const std::function<int()>& handOver) {
    // A message box shown while data is handled runs the event loop: a
    // second hand-over must not run underneath the first.
    if (delivering_.exchange(true)) return CSerialWnd::kHandlerBusy;
    // The exchange returns the previous flag, so a hand-over arriving during another answers busy
    // without running.
    const int answer = handOver();
    delivering_.store(false);
    return answer;
}

int ComUnits::DeliverToView(std::uint32_t wParam, int unit) {
    return RunAlone([this, wParam, unit] {
        const int slot = SlotOf(unit);
        // Cleared first, so only reads made inside this handler's call can mark the line failed.
        readFailed_[slot] = false;
        const int answer = hooks_.serialMessage ? hooks_.serialMessage(wParam, unit) : 1;
        // The line reported data and then failed the read: reading again
        // would fail the same way for ever.
        if (!readFailed_[slot]) return answer;
        // After a failed read the answer is 1 whatever the handler said, so the same event is not
        // asked for again.
        EndLostLine(slot);
        return 1;
    });
}

int ComUnits::DeliverLineLost(int unit) {
    return RunAlone([this, unit] {
        EndLostLine(SlotOf(unit));
        return 1;
    });
}

void ComUnits::EndLostLine(int slot) {
    readFailed_[slot] = false;
    // Inside the listener's own hand-over: the listener leaves by itself.
    if (units_[slot]) units_[slot]->Close();
    // The hook is given the slot, not the engine's unit number.
    if (hooks_.lineLost) hooks_.lineLost(slot);
}

bool ComUnits::WantsAuxReadWait(int slot) const {
    // Without a live record, every slot but 0 waits on reads.
    const SessionParams* record = hooks_.liveRecord ? hooks_.liveRecord() : nullptr;
    if (!record) return slot != 0;
    // A profile that keeps reads at once turns the wait off for all slots, slot 0 included.
    if (engine::ProfileKeepsComReadsAtOnce(*record)) return false;
    if (slot != 0) return true;
    for (const AuxPortBlock& aux : record->AuxPorts) {
        if (aux.PhysicalCom == kAuxMappedToCom3) return true;
    }
    return false;
}

int ComUnits::ApplyBlock(int slot, const ComPortBlock* block) {
    CSerialWnd& port = *units_[slot];
    ComLineSettings settings;
    // A null block counts as refused, and nothing on the port is changed.
    refused_[slot] = block == nullptr || !ComLineSettingsOf(*block, &settings);
    if (refused_[slot]) return 0;
    port.Setup(settings.baudRate, settings.dataBits, settings.parity, settings.stopBits);
    if (port.GetLastError() != kSerialOk) return 0;
    port.SetupHandshaking(settings.handshake);
    return port.GetLastError() == kSerialOk ? 1 : 0;
}

int ComUnits::Open(int slot, const ComPortBlock* block) {
    CSerialWnd& port = *units_[slot];
    // An open port is not reopened, but the read wait, mask and line settings are applied again.
    if (!port.IsOpen()) {
        auto handler = [this](std::uint32_t wParam, std::int32_t unit) { return DeliverToView(wParam, unit); };
        auto lineLost = [this](std::int32_t unit, std::int32_t /*error*/) { return DeliverLineLost(unit); };
        if (port.Open(kPortNames[slot], handler, lineLost, slot, kComInQueue, kComOutQueue) != kSerialOk) return 0;
    }
    if (WantsAuxReadWait(slot)) port.SetupReadTimeouts(CSerial::EReadTimeoutConstant, kAuxReadWaitMs);
    port.SetMask(kMaskReceivedOnly);
    return ApplyBlock(slot, block);
}

int ComUnits::ComUnitCommand(int unit, engine::DeviceUnitCommand command, void* data) {
    const int slot = SlotOf(unit);
    if (slot < 0) return 0;
    // INIT prepares all six units whatever unit it names, keeps units that already exist and
    // clears every refusal.
    if (command == engine::UNIT_INIT) {
        for (int i = 0; i < kComUnitCount; ++i) {
            if (!units_[i]) units_[i] = std::make_unique<CSerialWnd>(factory_);
            refused_[i] = false;
        }
        return 1;
    }
    // Any other command before INIT answers 0.
    if (!units_[slot]) return 0;
    CSerialWnd& port = *units_[slot];
    const auto* block = static_cast<const ComPortBlock*>(data);
    switch (command) {
    case engine::UNIT_OPEN:
        // If the port fails to open, ApplyBlock is not reached; the answer then rests on the
        // port's last error.
        refused_[slot] = false;
        Open(slot, block);
        break;
    case engine::UNIT_CLOSE:
        // The port is left 10 ms before it is closed.
        platform::Clock().SleepMilliseconds(kCloseSettleMs);
        port.Close();
        break;
    case engine::UNIT_SETUP:
        ApplyBlock(slot, block);
        break;
    case engine::UNIT_CLOSE_ALL:
        // Every unit is destroyed, so the call answers at once without touching `port`; later
        // commands answer 0 until the next INIT.
        for (auto& each : units_) {
            if (each) each->Close();
            each.reset();
        }
        return 1;
    case engine::UNIT_BREAK:
        port.Break();
        break;
    case engine::UNIT_GATE:
        // A null `data` leaves the gate as it is.
        if (data) port.SetGate(*static_cast<const std::int32_t*>(data) != 0);
        break;
    default:
        break;
    }
    return !refused_[slot] && port.GetLastError() == kSerialOk ? 1 : 0;
}

int ComUnits::ComUnitWrite(int unit, const std::uint8_t* bytes, int length) {
    CSerialWnd* port = Unit(unit);
    if (!port || !bytes || length <= 0) return 0;
    int written = 0;
    int attemptsLeft = kComWriteAttempts;
    // Progress does not restore attempts: ten writes that move nothing end the call, with nine 500
    // ms pauses between them, about 4.5 s. For 100 bytes, a write moving 60 loops straight on for
    // the remaining 40.
    while (written < length) {
        std::uint32_t moved = 0;
        const std::int32_t result =
            port->Write(bytes + written, static_cast<std::uint32_t>(length - written), &moved, kWaitForever);
        written += static_cast<int>(moved);
        // Only a port that flow control holds is worth waiting for: a closed
        // port or a failing one ends the write at once.
        if (result != kSerialOk && result != kErrorTimeout) break;
        if (moved != 0) continue;
        if (--attemptsLeft == 0) break;
        platform::Clock().SleepMilliseconds(kComWriteRetryMs);
    }
    return written;
}

int ComUnits::ComUnitRead(int unit, std::uint8_t* bytes, int size) {
    CSerialWnd* port = Unit(unit);
    if (!port || !bytes || size <= 0) return 0;
    std::uint32_t read = 0;
    const std::int32_t result = port->Read(bytes, static_cast<std::uint32_t>(size), &read, kWaitForever);
    // A successful read may return 0 bytes.
    if (result == kSerialOk) return static_cast<int>(read);
    // The hand-over this read runs in ends the line once the view is done.
    if (IsLineFailure(result)) readFailed_[SlotOf(unit)] = true;
    return 0;
}

int ComUnits::ComUnitIsOpen(int unit) {
    CSerialWnd* port = Unit(unit);
    return port && port->IsOpen() ? 1 : 0;
}

}  // namespace kelvara::devices
