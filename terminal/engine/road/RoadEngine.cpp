#include "terminal/engine/road/RoadEngine.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "terminal/engine/road/DeviceActions.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/road/OutputRouter.h"

namespace kelvara::engine {
namespace {

// The host unit's receive gate: TCP unit 0 on a network session, COM unit
// 0 on a serial one.
int SetReceiveGate(TerminalCore& core, int open) {
    IDeviceUnits* devices = core.host.devices;
    if (!devices) return 0;
    if (Params(core).CommunicationMode == 1) return devices->TcpUnitCommand(0, UNIT_GATE, &open);
    return devices->ComUnitCommand(0, UNIT_GATE, &open);
}

int LptStatusWord(TerminalCore& core) {
    int status = 0;
    if (core.host.devices != nullptr) core.host.devices->LptUnitCommand(0, UNIT_STATUS, &status);
    return status;
}

// The unit writes a dotted IPv4 address and its NUL, 16 bytes at most.
constexpr std::size_t kDottedAddressRoom = 16;

// TCP unit 0's local address, cut to the caller's `size` bytes with its
// NUL; the text is left as it is when no unit is wired or it has none.
void LocalAddress(TerminalCore& core, char* text, int size) {
    if (core.host.devices == nullptr || text == nullptr || size <= 0) return;
    char address[kDottedAddressRoom] = {};
    core.host.devices->TcpUnitCommand(0, UNIT_LOCAL_IP, address);
    const std::size_t length = strnlen(address, sizeof address - 1);
    if (length == 0) return;
    const std::size_t kept = std::min(length, static_cast<std::size_t>(size) - 1);
    std::memcpy(text, address, kept);
    text[kept] = '\0';
}

}  // namespace

// A fresh core (TerminalCore()) under the road's fresh state; the hooks are
// filled once both exist.
RoadEngine::RoadEngine() {
    FloorHooks& hooks = floors;
    hooks.sendToHost = [](TerminalCore& core, const std::uint8_t* data, int length) {
        return SendToHost(RoadOf(core), data, length);
    };
    hooks.setReceiveGate = SetReceiveGate;
    hooks.lptStatusWord = LptStatusWord;
    hooks.localAddress = LocalAddress;

    hooks.flushAuxOutput = [](TerminalCore& core) { FlushAuxOutput(RoadOf(core)); };
    hooks.endForcedAuxOutput = [](TerminalCore& core) { RoadOf(core).hostRoad.forceAux = 0; };
    hooks.clearParseBuffer = [](TerminalCore& core) { ClearParseBuffer(RoadOf(core)); };
    hooks.emitPrinterByte = EmitPrinterByte;
    hooks.printCursorRow = [](TerminalCore& core) { PrintCursorRow(RoadOf(core)); };
    hooks.printScreen = PrintScreen;
    hooks.keepLptOpen = [](TerminalCore&, bool keep) { SetLptKeptOpen(keep); };
    hooks.openPrinterPort = [](TerminalCore& core, int port) { AuxOpenPrinterPort(RoadOf(core), port); };
    hooks.auxTransparentMode = [](TerminalCore& core, bool on) { AuxTransparentMode(RoadOf(core), on); };
    hooks.auxEscapeL = [](TerminalCore& core) { AuxEscapeL(RoadOf(core)); };

    hooks.printerCommandRouter = PrinterCommandRouter;
    hooks.auxPassThroughRouter = AuxPassThroughRouter;
    hooks.pinpadInputHook = PinpadInputHook;
    hooks.auxInputHook = AuxInputHookRoutine;

    hooks.auxEscPercentAction = AuxEscPercentAction;
    hooks.auxSelectDevice = AuxSelectDevice;
    hooks.auxSaveCursor = AuxSaveCursor;
    hooks.auxRouteCommand = AuxRouteCommand;
    hooks.auxTransparentCommand = AuxTransparentCommand;
    hooks.auxClosePort = AuxClosePort;
    hooks.auxOpenDevice = AuxOpenDevice;
    hooks.auxExtendedControl = AuxExtendedControl;
}

}  // namespace kelvara::engine
