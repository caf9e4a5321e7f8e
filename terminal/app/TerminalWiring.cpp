/*
 * Joins the engine to its devices, protocol layer, trace and printer. EngineProtocolView adapts
 * engine functions for the protocol layer. ReceiveBuffer lends one reusable receive room, and a
 * fresh room when that one is already lent. TerminalWiring builds these members in order, installs
 * the TCP and COM hooks that call back into it, and points the engine's host pointers at its
 * members. Incoming TCP data goes from the unit hook to DeliverTcpData, then the engine's check,
 * then the protocol layer, then the engine's host-byte processing.
 */
#include "terminal/app/TerminalWiring.h"

#include <algorithm>
#include <cstring>

#include "Utility/StringHelpers.h"
#include "sessionobjects/settingdata/SessionParams.h"
#include "terminal/engine/session/EngineSession.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/core/Parser.h"
#include "terminal/engine/core/Screen.h"
#include "terminal/engine/core/StatusLine.h"
#include "terminal/engine/core/TerminalNames.h"

namespace kelvara::app {

// ---------------------------------------------------------------------------
// The engine as the protocol layer sees it

SessionParams& EngineProtocolView::LiveRecord() { return engine::Params(engine_); }

void EngineProtocolView::SetConnecting(bool connecting) { engine_.status.Connecting = connecting ? 1 : 0; }

void EngineProtocolView::RefreshStatusLine() { engine::RefreshStatusLine(engine_); }

int EngineProtocolView::DropHostConnection(int tcpUnit) {
    // The engine call writes into a scratch record, and whatever it writes is thrown away.
    SessionParams scratch{};
    return engine::DropHostConnection(engine_, scratch, tcpUnit);
}

void EngineProtocolView::EchoToScreen(const std::uint8_t* bytes, int length) {
    // The engine feeds the bytes, redraws only the changed rows, then moves the caret, so local
    // echo shows at once.
    engine::FeedHostBytes(engine_, bytes, length);
    engine::RedrawDirtyRows(engine_);
    engine::UpdateCaretPosition(engine_);
}

std::string EngineProtocolView::TerminalName(int emulationType) {
    const char* name = engine::GetTerminalName(emulationType, 0);
    // An unknown emulation type falls back to the name of type 0, and to an empty string if that
    // is missing too.
    if (name == nullptr) {
        name = engine::GetTerminalName(0, 0);
    }
    return name != nullptr ? name : "";
}

bool EngineProtocolView::FindAdditionalValue(const char* key, std::string* value) {
    const SessionParams& record = engine::Params(engine_);
    // The buffer is one byte larger and zero-filled, so the text ends with a NUL even when
    // AdditionalData is full.
    char text[sizeof record.AdditionalData + 1] = {};
    std::memcpy(text, record.AdditionalData, sizeof record.AdditionalData);
    char found[128] = {};
    if (Tessaro::FindKeyedValue(text, key, found, sizeof found) == nullptr) {
        return false;
    }
    *value = found;
    return true;
}

void EngineProtocolView::PrepareLocalLoginConnect() {
    engine::ResetSessionState(engine_);
    engine::ResetParser(engine_);
    // After the session and parser resets, auto-login is marked done and the record is set
    // on-line.
    engine_.hostRoad.autoLoginState = engine::kAutoLoginDone;
    engine::Params(engine_).LocalMode = kLinkOnLine;
}

std::uint32_t EngineProtocolView::NetworkGeneration() { return engine::NetworkGeneration(engine_); }

void EngineProtocolView::NetworkSessionEnded(std::uint32_t generation) {
    engine::OnNetworkSessionEnded(engine_, generation);
}

// ---------------------------------------------------------------------------
// The receive buffer

ReceiveBuffer::Lease::Lease(ReceiveBuffer& owner, Room* shared, std::unique_ptr<Room> own)
    : owner_(owner), own_(std::move(own)), room_(shared != nullptr ? shared : own_.get()) {}

ReceiveBuffer::Lease::~Lease() {
    // Only the lease of the shared room clears the flag; a private room's lease just frees that
    // room through own_.
    if (!own_) {
        owner_.leased_ = false;
    }
}

ReceiveBuffer::Lease ReceiveBuffer::Take() {
    if (leased_) {
        // A second Take while the first lease still lives gets its own room, so the shared room is
        // not overwritten under its holder.
        return Lease(*this, nullptr, std::make_unique<Room>());
    }
    // The shared room is allocated at the first Take and kept for reuse.
    if (!room_) {
        room_ = std::make_unique<Room>();
    }
    leased_ = true;
    return Lease(*this, room_.get(), nullptr);
}

// ---------------------------------------------------------------------------
// The wiring

TerminalWiring::TerminalWiring(devices::TcpUnitTimings timings, protocols::ITelnetCipher* cipher,
                               protocols::ISshClient* ssh)
    : engine_(std::make_unique<engine::Engine>()),
      drawnRows_(std::make_unique<engine::DrawnRowCache>()),
      units_({}, timings),
      tcpLink_(units_),
      engineView_(*engine_),
      protocol_(engineView_, tcpLink_, cipher != nullptr ? cipher : &encryption_, ssh != nullptr ? ssh : &ssh_),
      printer_(*engine_, units_) {
    // The hooks capture `this`, so they may only run while the wiring lives; the destructor shuts
    // the units down for that reason.
    devices::TcpUnitHooks hooks;
    hooks.dataArrived = [this](int unit) { DeliverTcpData(unit); };
    hooks.sessionEnded = [this](int, std::uint64_t tag) { protocol_.OnConnectionEnded(tag); };
    hooks.quitProgram = [this] {
        if (quitProgram) {
            quitProgram();
        }
    };
    units_.Tcp().SetHooks(hooks);
    devices::ComUnitHooks comHooks;
    comHooks.serialMessage = [this](std::uint32_t wParam, int unit) {
        // With no handler set, the hook answers 1.
        return serialMessage ? serialMessage(wParam, unit) : 1;
    };
    comHooks.liveRecord = [this]() -> const SessionParams* { return &engine::Params(*engine_); };
    comHooks.lineLost = [this](int unit) { engine::OnSerialLineLost(*engine_, unit); };
    units_.Com().SetHooks(comHooks);
    // These are non-owning pointers to members and stay valid for the wiring's lifetime.
    engine_->host.drawnRows = drawnRows_.get();
    engine_->host.devices = &units_;
    engine_->host.network = &protocol_;
    engine_->host.trace = &trace_;
    engine_->host.printer = &printer_;
}

// The units stop while all members still exist, before any member is destroyed.
TerminalWiring::~TerminalWiring() { Shutdown(); }

void TerminalWiring::Shutdown() {
    units_.Tcp().Shutdown();
    units_.Com().CloseAll();
}

void TerminalWiring::DeliverTcpData(int unit) {
    ReceiveBuffer::Lease lease = receiveBuffer_.Take();
    std::uint8_t* bytes = lease.data();
    const int received = units_.TcpReceive(unit, bytes, ReceiveBuffer::kSize);
    // When the engine refuses the data, the protocol layer never sees it.
    if (!engine::OnNetworkData(*engine_, unit, bytes, received)) {
        return;
    }
    std::vector<std::uint8_t>& plain = lease.plain();
    const int count = protocol_.NetworkReceive(bytes, received, plain);
    // The layer's count, never past what it wrote (and so within an int).
    const std::size_t usable = std::min(static_cast<std::size_t>(std::max(count, 0)), plain.size());
    if (usable > 0) {
        engine::ProcessHostBytes(*engine_, plain.data(), static_cast<int>(usable), engine::HostRoute::kNetwork);
    }
}

}  // namespace kelvara::app
