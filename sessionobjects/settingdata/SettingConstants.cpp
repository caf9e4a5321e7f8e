/*
 * Builds the parameter catalogue: the constructor fills the vector this class derives from with 86
 * entries for the SessionParams fields, in record order, and fills a separate list with 11
 * sub-entries for the port blocks. Each entry pairs a session-file item name with a value kind, a
 * byte offset and a range. Lookups by name scan linearly with a GBK case-insensitive compare, and
 * lookups by index check bounds. A lookup that finds nothing returns the shared empty entry
 * instead of null, so callers test IsEmpty.
 */
#include "sessionobjects/settingdata/SettingConstants.h"

#include <cstddef>

#include "platform/Gbk.h"
#include "sessionobjects/settingdata/SessionParams.h"

namespace Tessaro {

// Range 0 to kParamNoLimit, so a number is accepted up to 0x7FFFFFFF.
CParamInfo::CParamInfo(std::string name, std::uint32_t kind, std::uint32_t offset)
    : CParamInfo(std::move(name), kind, offset, 0, kParamNoLimit) {}

// min is 0. For a text entry, max is the buffer size, for example 40 for Host Name.
CParamInfo::CParamInfo(std::string name, std::uint32_t kind, std::uint32_t offset, std::int32_t max)
    : CParamInfo(std::move(name), kind, offset, 0, max) {}

CParamInfo::CParamInfo(std::string name, std::uint32_t kind, std::uint32_t offset, std::int32_t min,
                       std::int32_t max)
    : m_name(std::move(name)), m_kind(kind), m_offset(offset), m_min(min), m_max(max) {}

// Both bounds are cast to unsigned, so a negative i32 read as uint32 (0x80000000 and above) fails
// even the kParamNoLimit range. Window Number (0..8) accepts 8 and refuses 9.
bool CParamInfo::AcceptsNumber(std::uint32_t value) const {
    return value >= static_cast<std::uint32_t>(m_min) && value <= static_cast<std::uint32_t>(m_max);
}

// One byte of the buffer is kept for the terminating zero: Host Name (max 40) holds 39 characters
// and Additional Data (max 128) holds 127. A max of 0 or less gives 0.
std::size_t CParamInfo::MaxTextLength() const {
    return m_max > 0 ? static_cast<std::size_t>(m_max) - 1 : 0;
}

// Built on the first call and kept until the process ends. Its name is empty, so IsEmpty is true,
// and every failed lookup returns this same object.
const CParamInfo& EmptyParamInfo() {
    static const CParamInfo empty("", PARAM_TEXT, 0);
    return empty;
}

namespace {

// Sub-key names, in the order of the block routines.
constexpr const char* kDataBit = "Data Bit";
constexpr const char* kStopBit = "Stop Bit";
constexpr const char* kEnableCheck = "Enable Check";
constexpr const char* kComSpeed = "COM Speed";
constexpr const char* kComProtocol = "COM Protocol";
constexpr const char* kCheckMode = "Check mode";
constexpr const char* kPhysicalCom = "Physical COM";
constexpr const char* kExtentPort = "Extent Port";
constexpr const char* kLength = "Length";
constexpr const char* kPort = "Port";
constexpr const char* kCommandBuffer = "Command Buffer";

// The byte offset of a SessionParams member, narrowed to the 32-bit width CParamInfo stores.
#define FIELD(member) static_cast<std::uint32_t>(offsetof(SessionParams, member))

// When two entries share a name, the first one wins. Null means no match; the Find methods below
// turn it into the empty entry.
const CParamInfo* FindIgnoringCase(const std::vector<CParamInfo>& list, std::string_view name) {
    for (const CParamInfo& entry : list) {
        if (kelvara::platform::GbkEqualsIgnoreCase(entry.m_name, name)) return &entry;
    }
    return nullptr;
}

}  // namespace

// The name members point at the string literals above, which live for the whole program. The block
// entries are built from these same pointers, so each sub-entry's name matches the sub-key the
// block readers and writers use.
CSettingConstants::CSettingConstants()
    : m_dataBit(kDataBit), m_stopBit(kStopBit), m_enableCheck(kEnableCheck), m_comSpeed(kComSpeed),
      m_comProtocol(kComProtocol), m_checkMode(kCheckMode), m_physicalCom(kPhysicalCom),
      m_extentPort(kExtentPort), m_length(kLength), m_port(kPort), m_commandBuffer(kCommandBuffer) {
    RegisterSessionParams();
    RegisterBlockParams();
}

void CSettingConstants::RegisterSessionParams() {
    // The writer walks entries by index, and the older form is the first 79 indices. Inserting an
    // entry before index 78 would move Display Fonts Chinese off kOldFormLastIndex and shift every
    // later index.
    reserve(kMainEntryCount);
    // One row per field, in record order.
    emplace_back("Communication Mode", PARAM_BYTE, FIELD(CommunicationMode), 0, 1);
    emplace_back("Host Name", PARAM_TEXT, FIELD(HostName), 40);
    emplace_back("Host Port", PARAM_WORD, FIELD(HostPort));
    emplace_back("Window Number", PARAM_BYTE, FIELD(WindowNumber), 0, 8);
    emplace_back("Local Binding Number", PARAM_BYTE, FIELD(LocalBindingNumber), 0, 2);
    emplace_back("Auto Login", PARAM_BOOL, FIELD(AutoLogin));
    emplace_back("Login Hint", PARAM_TEXT, FIELD(LoginHint), 16);
    emplace_back("Password Hint", PARAM_TEXT, FIELD(PasswordHint), 16);
    emplace_back("User Name", PARAM_TEXT, FIELD(UserName), 16);
    emplace_back("User Password", PARAM_TEXT, FIELD(UserPassword), 16);
    emplace_back("Connection Protocol", PARAM_BYTE, FIELD(ConnectionProtocol), 0, 1);
    emplace_back("Host Label", PARAM_BYTE, FIELD(HostLabel));
    emplace_back("Support GBK", PARAM_BYTE, FIELD(SupportGbk));
    emplace_back("Emulation Type", PARAM_BYTE, FIELD(EmulationType), 0, 7);
    emplace_back("Monitor Control", PARAM_BYTE, FIELD(MonitorControl));
    emplace_back("Line Feed", PARAM_BYTE, FIELD(LineFeed));
    emplace_back("Insert State", PARAM_BYTE, FIELD(InsertState));
    emplace_back("User Verion", PARAM_BYTE, FIELD(UserVersion));  // sic: the stored key
    emplace_back("Disable Status Line", PARAM_BOOL, FIELD(DisableStatusLine));
    emplace_back("Edit Lines 25", PARAM_BOOL, FIELD(EditLines25));
    emplace_back("Background Color", PARAM_COLOR, FIELD(BackgroundColor));
    emplace_back("Foreground Color", PARAM_COLOR, FIELD(ForegroundColor));
    emplace_back("Color Mode", PARAM_BYTE, FIELD(ColorMode), 0, 1);
    emplace_back("Cursor Line Shape", PARAM_BOOL, FIELD(CursorLineShape));
    emplace_back("Cursor Stable", PARAM_BOOL, FIELD(CursorStable));
    emplace_back("Cursor Hide", PARAM_BOOL, FIELD(CursorHide));
    emplace_back("Chinese In 3 Columns", PARAM_BYTE, FIELD(ChineseIn3Columns));
    emplace_back("Chinese Auto Adjust", PARAM_BYTE, FIELD(ChineseAutoAdjust));
    emplace_back("Chinese Use VRAM", PARAM_BYTE, FIELD(ChineseUseVram));
    emplace_back("Chinese Communication Code", PARAM_BYTE, FIELD(ChineseCommunicationCode), 0, 3);
    emplace_back("Chinese Leading Code", PARAM_BYTE, FIELD(ChineseLeadingCode));
    emplace_back("Local", PARAM_BYTE, FIELD(LocalMode), 0, 2);
    emplace_back("CRLF", PARAM_BYTE, FIELD(Crlf));
    emplace_back("Null Char", PARAM_BYTE, FIELD(NullChar));
    emplace_back("Auto Answer", PARAM_BYTE, FIELD(AutoAnswer));
    emplace_back("Acknowledge Message", PARAM_TEXT, FIELD(AcknowledgeMessage), 40);
    // Each of COM1..COM6 points at element i of ComPorts: COM3 (i = 2) sits at ComPorts plus twice
    // sizeof(ComPortBlock). Aux1..Aux4 below follow the same scheme over AuxPorts.
    static const char* const kComNames[6] = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6"};
    for (std::uint32_t i = 0; i < 6; ++i) {
        emplace_back(kComNames[i], PARAM_COM_BLOCK,
                     FIELD(ComPorts) + i * static_cast<std::uint32_t>(sizeof(ComPortBlock)));
    }
    emplace_back("COM Parameter Lock", PARAM_BOOL, FIELD(ComParameterLock));
    static const char* const kAuxNames[4] = {"Aux1", "Aux2", "Aux3", "Aux4"};
    for (std::uint32_t i = 0; i < 4; ++i) {
        emplace_back(kAuxNames[i], PARAM_AUX_BLOCK,
                     FIELD(AuxPorts) + i * static_cast<std::uint32_t>(sizeof(AuxPortBlock)));
    }
    emplace_back("Support BP8901", PARAM_BYTE, FIELD(SupportBp8901), 0, 1);
    emplace_back("Printer Select", PARAM_BYTE, FIELD(PrinterSelect), 0, 1);
    emplace_back("Printer Net", PARAM_BYTE, FIELD(PrinterNet));
    emplace_back("Printer Port", PARAM_BYTE, FIELD(PrinterPort), 0, 5);
    emplace_back("Printer Type", PARAM_BYTE, FIELD(PrinterType), 0, 6);
    emplace_back("Pinpad Style", PARAM_BYTE, FIELD(PinpadStyle), 0, 4);
    emplace_back("Pinpad Interface", PARAM_BYTE, FIELD(PinpadInterface), 0, 4);
    emplace_back("Printer Use Terminal Fonts", PARAM_BYTE, FIELD(PrinterUseTerminalFonts));
    emplace_back("Printer GBK Direct", PARAM_BYTE, FIELD(PrinterGbkDirect));
    emplace_back("Printer Font Size", PARAM_BYTE, FIELD(PrinterFontSize));
    emplace_back("Printer Line Space", PARAM_BYTE, FIELD(PrinterLineSpace));
    emplace_back("Printer Word Space", PARAM_BYTE, FIELD(PrinterWordSpace));
    emplace_back("Printer Content Display", PARAM_BYTE, FIELD(PrinterContentDisplay));
    emplace_back("Pinpad Newline", PARAM_BYTE, FIELD(PinpadNewline));
    emplace_back("Pinpad Break Key", PARAM_BYTE, FIELD(PinpadBreakKey));
    emplace_back("Pinpad Lock Defined Key", PARAM_BYTE, FIELD(PinpadLockDefinedKey));
    emplace_back("Pinpad Lock AuxDigital", PARAM_BYTE, FIELD(PinpadLockAuxDigital));
    emplace_back("Pinpad Cursor Key", PARAM_BYTE, FIELD(PinpadCursorKey));
    emplace_back("Pinpad Lock Cursor Key", PARAM_BYTE, FIELD(PinpadLockCursorKey));
    emplace_back("Pinpad AuxDigital", PARAM_BYTE, FIELD(PinpadAuxDigital));
    emplace_back("Pinpad DEL Key", PARAM_BYTE, FIELD(PinpadDelKey));
    emplace_back("Pinpad Define From F1", PARAM_BYTE, FIELD(PinpadDefineFromF1));
    emplace_back("Pinpad Special Use", PARAM_BYTE, FIELD(PinpadSpecialUse));
    // One entry for the whole block; its contents are the three init-port sub-entries.
    emplace_back("User Init Port", PARAM_INIT_PORT_BLOCK, FIELD(UserInitPort));
    emplace_back("Debug Type", PARAM_BYTE, FIELD(DebugType));
    emplace_back("Server Type", PARAM_BYTE, FIELD(ServerType));
    emplace_back("Close Hotkey", PARAM_INT, FIELD(CloseHotkey), 0, kParamNoLimit);
    emplace_back("Flag Special", PARAM_INT, FIELD(FlagSpecial), 0, kParamNoLimit);
    emplace_back("Start Hotkey", PARAM_INT, FIELD(StartHotkey), 0, kParamNoLimit);
    emplace_back("Background Print", PARAM_BOOL, FIELD(BackgroundPrint));
    // Text of 1 to 19 characters: min 1, and max 20 less the terminator.
    emplace_back("Display Fonts", PARAM_TEXT, FIELD(DisplayFonts), 1, 20);
    emplace_back("Display Fonts Chinese", PARAM_TEXT, FIELD(DisplayFontsChinese), 1, 20);
    // Indices 79 to 85, from here to the end, lie beyond the older 79-entry form.
    emplace_back("Select Color Mode", PARAM_BYTE, FIELD(SelectColorMode));
    emplace_back("Invert Color Mode", PARAM_BYTE, FIELD(InvertColorMode));
    emplace_back("Is Allow Blink", PARAM_BYTE, FIELD(IsAllowBlink));
    emplace_back("Blink Back Color", PARAM_COLOR, FIELD(BlinkBackColor));
    emplace_back("Blink_Fore_Color", PARAM_COLOR, FIELD(BlinkForeColor));  // sic: the stored key
    emplace_back("Print Screen with FF", PARAM_BOOL, FIELD(PrintScreenWithFf));
    emplace_back("Additional Data", PARAM_TEXT, FIELD(AdditionalData), 128);
}

// All three block kinds share one list: six COM items (offsets 0..5), then two Aux items, then
// three init-port items. Offsets restart at 0 for each kind, so an offset only has meaning inside
// its own block. Names must be unique across the whole list, because FindBlockParam searches all
// of it.
void CSettingConstants::RegisterBlockParams() {
    m_blockParams.reserve(kBlockEntryCount);
    m_blockParams.emplace_back(m_dataBit, PARAM_BYTE, 0);
    m_blockParams.emplace_back(m_stopBit, PARAM_BYTE, 1);
    m_blockParams.emplace_back(m_enableCheck, PARAM_BYTE, 2);
    m_blockParams.emplace_back(m_comSpeed, PARAM_BYTE, 3, 0, 7);
    m_blockParams.emplace_back(m_comProtocol, PARAM_BYTE, 4);
    m_blockParams.emplace_back(m_checkMode, PARAM_BYTE, 5);
    m_blockParams.emplace_back(m_physicalCom, PARAM_BYTE, 0, 1, 7);
    m_blockParams.emplace_back(m_extentPort, PARAM_BYTE, 1, 0, 4);
    // Length counts the bytes of the 40-byte command buffer.
    m_blockParams.emplace_back(m_length, PARAM_BYTE, 0, 0, UserInitPortBlock::kCommandSize);
    m_blockParams.emplace_back(m_port, PARAM_BYTE, 1);
    // The command text holds at most 39 characters.
    m_blockParams.emplace_back(m_commandBuffer, PARAM_TEXT, 2, 0, 40);
}

// Searches only the main entries, never the block list.
const CParamInfo& CSettingConstants::FindParam(std::string_view name) const {
    const CParamInfo* found = FindIgnoringCase(*this, name);
    return found ? *found : EmptyParamInfo();
}

const CParamInfo& CSettingConstants::FindBlockParam(std::string_view name) const {
    const CParamInfo* found = FindIgnoringCase(m_blockParams, name);
    return found ? *found : EmptyParamInfo();
}

// A sub-item name looked up with inBlock false comes back as the empty entry.
const CParamInfo& CSettingConstants::FindParamByName(std::string_view name, bool inBlock) const {
    return inBlock ? FindBlockParam(name) : FindParam(name);
}

// An index at or past size(), for example 86, gives the empty entry instead of reading past the
// vector.
const CParamInfo& CSettingConstants::GetParam(std::size_t index) const {
    return index < size() ? (*this)[index] : EmptyParamInfo();
}

// An out-of-range index yields the empty entry's name, which is an empty string.
const std::string& CSettingConstants::GetParamName(std::size_t index) const {
    return GetParam(index).m_name;
}

}  // namespace Tessaro
