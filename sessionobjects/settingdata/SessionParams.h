// The parameter record of one connection: one flat 512-byte block with the
// same layout in the terminal, the manager and the converter (the old binary
// session file holds its first 368 bytes). Little-endian, no padding: a
// 32-bit field may start at any byte. Bytes no field covers are zero.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// One per COM port (COM1..COM6).
struct ComPortBlock {
    std::uint8_t DataBit;      // 0 eight data bits, 1 seven
    std::uint8_t StopBit;      // 0 one stop bit, 1 two
    std::uint8_t EnableCheck;  // parity checking on
    std::uint8_t ComSpeed;     // 0 9600, 1 1200, 2 2400, 3 4800, 4 19200, 5 38400, 6 57600, 7 115200
    std::uint8_t ComProtocol;  // flow control: 0 none, 1 XON/XOFF, 2 DSR/DTR
    std::uint8_t CheckMode;    // parity: 0 none, 1 odd, 2 even
};

// One per auxiliary port (Aux1..Aux4).
struct AuxPortBlock {
    std::uint8_t PhysicalCom;  // COM port, 0-based here; written to files as value + 1
    std::uint8_t ExtentPort;   // extension port, 0 none
};

// A command sent to a port at start.
struct UserInitPortBlock {
    static constexpr std::size_t kCommandSize = 40;
    std::uint8_t Length;  // bytes used in CommandBuffer, 0..40
    std::uint8_t Port;
    char CommandBuffer[kCommandSize];
};

enum LinkState : std::uint8_t { kLinkOnLine = 0, kLinkLocal = 1, kLinkDisconnected = 2 };

enum EmulationTypeIndex : std::uint8_t {
    kEmuVt100 = 0, kEmuVt220 = 1, kEmuVt400Bit7 = 2, kEmuCt100 = 3,
    kEmuXenix = 4, kEmuVt400Bit8 = 5, kEmuTvi925 = 6, kEmuAnsi = 7,
};

// PrinterType: the dot-matrix printers on LPT1 or an auxiliary port (0-3),
// the passbook printers (4, 5) and a printer the user describes (6).
enum PrinterKind : std::uint8_t {
    kPrinterLq1600 = 0, kPrinterTh3070 = 1, kPrinterOki5330 = 2, kPrinterM2024 = 3,
    kPrinterPr40 = 4, kPrinterPr50 = 5, kPrinterUserDefined = 6,
};

struct SessionParams {
    std::uint8_t CommunicationMode;      // 0   0 serial line, 1 network
    char HostName[41];                   // 1
    std::uint16_t HostPort;              // 42
    std::uint8_t WindowNumber;           // 44  1..8, 0 none
    std::uint8_t LocalBindingNumber;     // 45
    std::uint8_t AutoLogin;              // 46
    char LoginHint[16];                  // 47
    char PasswordHint[16];               // 63
    char UserName[16];                   // 79
    char UserPassword[16];               // 95
    std::uint8_t ConnectionProtocol;     // 111 0 telnet, 1 SSH
    std::uint8_t HostLabel;              // 112
    std::uint8_t SupportGbk;             // 113
    std::uint8_t EmulationType;          // 114 EmulationTypeIndex
    std::uint8_t MonitorControl;         // 115
    std::uint8_t LineFeed;               // 116 auto wrap
    std::uint8_t InsertState;            // 117
    std::uint8_t UserVersion;            // 118 host profile 0..19
    std::uint8_t DisableStatusLine;      // 119
    std::uint8_t EditLines25;            // 120
    std::uint8_t Reserved121[3];         // 121
    std::uint32_t BackgroundColor;       // 124 0x00BBGGRR
    std::uint32_t ForegroundColor;       // 128
    std::uint8_t ColorMode;              // 132
    std::uint8_t CursorLineShape;        // 133
    std::uint8_t CursorStable;           // 134
    std::uint8_t CursorHide;             // 135
    std::uint8_t ChineseIn3Columns;      // 136
    std::uint8_t ChineseAutoAdjust;      // 137
    std::uint8_t ChineseUseVram;         // 138
    std::uint8_t ChineseCommunicationCode;  // 139
    std::uint8_t ChineseLeadingCode;     // 140
    std::uint8_t LocalMode;              // 141 LinkState
    std::uint8_t Crlf;                   // 142
    std::uint8_t NullChar;               // 143
    std::uint8_t AutoAnswer;             // 144
    char AcknowledgeMessage[40];         // 145 answerback
    ComPortBlock ComPorts[6];            // 185
    std::uint8_t ComParameterLock;       // 221
    AuxPortBlock AuxPorts[4];            // 222
    std::uint8_t SupportBp8901;          // 230
    std::uint8_t PrinterSelect;          // 231
    std::uint8_t PrinterNet;             // 232
    std::uint8_t PrinterPort;            // 233 0 LPT1, 1..5 auxiliary port
    std::uint8_t PrinterType;            // 234
    std::uint8_t PinpadStyle;            // 235
    std::uint8_t PinpadInterface;        // 236
    std::uint8_t PrinterUseTerminalFonts;  // 237
    std::uint8_t PrinterGbkDirect;       // 238
    std::uint8_t PrinterFontSize;        // 239
    std::uint8_t PrinterLineSpace;       // 240
    std::uint8_t PrinterWordSpace;       // 241
    std::uint8_t PrinterContentDisplay;  // 242
    std::uint8_t PinpadNewline;          // 243 new-line mode
    std::uint8_t PinpadBreakKey;         // 244
    std::uint8_t PinpadLockDefinedKey;   // 245
    std::uint8_t PinpadLockAuxDigital;   // 246
    std::uint8_t PinpadCursorKey;        // 247 application cursor keys
    std::uint8_t PinpadLockCursorKey;    // 248
    std::uint8_t PinpadAuxDigital;       // 249 application keypad
    std::uint8_t PinpadDelKey;           // 250 0 backspace, 1 DEL
    std::uint8_t PinpadDefineFromF1;     // 251
    std::uint8_t PinpadSpecialUse;       // 252
    UserInitPortBlock UserInitPort;      // 253
    std::uint8_t DebugType;              // 295
    std::uint8_t ServerType;             // 296
    std::uint8_t Reserved297[3];         // 297
    std::int32_t CloseHotkey;            // 300
    std::int32_t FlagSpecial;            // 304 0x1 form-feed prompt, 0x100 local login prompt
    std::int32_t StartHotkey;            // 308
    std::uint8_t Reserved312[15];        // 312
    std::uint8_t BackgroundPrint;        // 327
    char DisplayFonts[20];               // 328
    char DisplayFontsChinese[20];        // 348
    std::uint8_t SelectColorMode;        // 368
    std::uint8_t InvertColorMode;        // 369
    std::uint8_t IsAllowBlink;           // 370
    std::uint8_t Reserved371;            // 371
    std::uint32_t BlinkBackColor;        // 372
    std::uint32_t BlinkForeColor;        // 376
    std::uint8_t PrintScreenWithFf;      // 380
    char AdditionalData[128];            // 381
    std::uint8_t Reserved509[3];         // 509
};

#pragma pack(pop)

static_assert(sizeof(ComPortBlock) == 6, "ComPortBlock is 6 bytes");
static_assert(sizeof(AuxPortBlock) == 2, "AuxPortBlock is 2 bytes");
static_assert(sizeof(UserInitPortBlock) == 42, "UserInitPortBlock is 42 bytes");
static_assert(sizeof(SessionParams) == 512, "SessionParams is 512 bytes");
static_assert(offsetof(SessionParams, BackgroundColor) == 124, "layout");
static_assert(offsetof(SessionParams, ComPorts) == 185, "layout");
static_assert(offsetof(SessionParams, UserInitPort) == 253, "layout");
static_assert(offsetof(SessionParams, CloseHotkey) == 300, "layout");
static_assert(offsetof(SessionParams, SelectColorMode) == 368, "layout");
static_assert(offsetof(SessionParams, AdditionalData) == 381, "layout");

// The first 368 bytes are the record of the old binary session files.
constexpr std::size_t kOldSessionRecordSize = 368;
