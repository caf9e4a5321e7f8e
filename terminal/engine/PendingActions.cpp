// Stand-ins for the actions the dispatch tables reach whose real
// definitions live in other files of the engine and are written alongside
// it. Each is weak, so a real definition replaces it at link time; a line is
// deleted here once its real definition is in.
#include <cstring>

#include "terminal/engine/Actions.h"
#include "terminal/engine/HostRoad.h"
#include "terminal/engine/Parser.h"

namespace kelvara::engine {

#define KELVARA_PENDING_ACTION(name) \
    __attribute__((weak)) void name(Engine&, std::uint8_t) {}

KELVARA_PENDING_ACTION(SendAnswerback)
KELVARA_PENDING_ACTION(ShiftOut)
KELVARA_PENDING_ACTION(ShiftIn)
KELVARA_PENDING_ACTION(SingleShift2)
KELVARA_PENDING_ACTION(SingleShift3)
KELVARA_PENDING_ACTION(LockingShift2)
KELVARA_PENDING_ACTION(LockingShift3)
KELVARA_PENDING_ACTION(LockingShift3Right)
KELVARA_PENDING_ACTION(LockingShift2Right)
KELVARA_PENDING_ACTION(LockingShift1Right)
KELVARA_PENDING_ACTION(PrimaryDeviceAttributes)
KELVARA_PENDING_ACTION(KeypadApplicationMode)
KELVARA_PENDING_ACTION(KeypadNumericMode)
KELVARA_PENDING_ACTION(SendLocalAddress)
KELVARA_PENDING_ACTION(PrinterFontStyle)
KELVARA_PENDING_ACTION(AuxDeviceEscape)
KELVARA_PENDING_ACTION(PrinterControllerOn)
KELVARA_PENDING_ACTION(AutoPrintOn)
KELVARA_PENDING_ACTION(AutoPrintOff)
KELVARA_PENDING_ACTION(SelectC1Replies7Bit)
KELVARA_PENDING_ACTION(SelectC1Replies8Bit)
KELVARA_PENDING_ACTION(AnnounceConformance)
KELVARA_PENDING_ACTION(HostSettings)
KELVARA_PENDING_ACTION(SendScreenCharacters)
KELVARA_PENDING_ACTION(SoftReset)
KELVARA_PENDING_ACTION(SetConformanceLevel)
KELVARA_PENDING_ACTION(SelectCharacterProtection)
KELVARA_PENDING_ACTION(RequestMode)
KELVARA_PENDING_ACTION(RequestPrivateMode)
KELVARA_PENDING_ACTION(HostCharacterCode)
KELVARA_PENDING_ACTION(PrinterStyle)
KELVARA_PENDING_ACTION(SetMode)
KELVARA_PENDING_ACTION(ResetMode)
KELVARA_PENDING_ACTION(SetPrivateMode)
KELVARA_PENDING_ACTION(ResetPrivateMode)
KELVARA_PENDING_ACTION(MediaCopy)
KELVARA_PENDING_ACTION(PrivateMediaCopy)
KELVARA_PENDING_ACTION(SelectGraphicRendition)
KELVARA_PENDING_ACTION(DeviceStatusReport)
KELVARA_PENDING_ACTION(PrivateStatusReport)
KELVARA_PENDING_ACTION(PreloadReplyByte)
KELVARA_PENDING_ACTION(AnsiCursorShape)
KELVARA_PENDING_ACTION(Tvi925KeyboardUnlock)
KELVARA_PENDING_ACTION(Tvi925KeyboardLock)
KELVARA_PENDING_ACTION(Tvi925ProtectOn)
KELVARA_PENDING_ACTION(Tvi925ProtectOff)
KELVARA_PENDING_ACTION(Tvi925DimOff)
KELVARA_PENDING_ACTION(Tvi925DimOn)
KELVARA_PENDING_ACTION(Tvi925ClearToNulls)
KELVARA_PENDING_ACTION(Tvi925ClearHome)
KELVARA_PENDING_ACTION(Tvi925ClearUnprotected)
KELVARA_PENDING_ACTION(Tvi925ClearToNullsProtected)
KELVARA_PENDING_ACTION(Tvi925ReportPageCursor)
KELVARA_PENDING_ACTION(Tvi925ReportCursor)
KELVARA_PENDING_ACTION(Tvi925SetDefaultTabs)
KELVARA_PENDING_ACTION(Tvi925ClearTab)
KELVARA_PENDING_ACTION(Tvi925ClearAllTabs)
KELVARA_PENDING_ACTION(Tvi925LocalMode)
KELVARA_PENDING_ACTION(Tvi925OnlineMode)
KELVARA_PENDING_ACTION(Tvi925InsertLine)
KELVARA_PENDING_ACTION(Tvi925DeleteLine)
KELVARA_PENDING_ACTION(Tvi925BackTab)
KELVARA_PENDING_ACTION(Tvi925Tab)
KELVARA_PENDING_ACTION(Tvi925ReverseLineFeed)
KELVARA_PENDING_ACTION(Tvi925PrintScreen)
KELVARA_PENDING_ACTION(Tvi925InsertChar)
KELVARA_PENDING_ACTION(Tvi925DeleteChar)
KELVARA_PENDING_ACTION(Tvi925EraseToEndOfRow)
KELVARA_PENDING_ACTION(Tvi925EraseToEndOfPage)
KELVARA_PENDING_ACTION(Tvi925MonitorOn)
KELVARA_PENDING_ACTION(Tvi925MonitorOff)
KELVARA_PENDING_ACTION(Tvi925ShowStatusMessage)
KELVARA_PENDING_ACTION(Tvi925HideStatusMessage)
KELVARA_PENDING_ACTION(Tvi925ScrollOn)
KELVARA_PENDING_ACTION(Tvi925ScrollOff)
KELVARA_PENDING_ACTION(Tvi925CursorAddressState)
KELVARA_PENDING_ACTION(Tvi925AttributeState)
KELVARA_PENDING_ACTION(Tvi925MessageState)
KELVARA_PENDING_ACTION(Tvi925CursorShapeState)
KELVARA_PENDING_ACTION(Tvi925EmulationSwitchState)
KELVARA_PENDING_ACTION(ExtendedControlSequence)

__attribute__((weak)) void Tvi925EnterMultiByteState(Engine&, std::uint8_t) {}
__attribute__((weak)) void ClearUserKeys(Engine& engine) {
    std::memset(engine.keyBindings, 0, sizeof(*engine.keyBindings));
}
__attribute__((weak)) void SetUserKey(Engine& engine, std::uint16_t keyWord, int length,
                                      const std::uint8_t* bytes) {
    if (length > 0) SetKeyBinding(*engine.keyBindings, keyWord, static_cast<std::size_t>(length), bytes);
}

}  // namespace kelvara::engine
