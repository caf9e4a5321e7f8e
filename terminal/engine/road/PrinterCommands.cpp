// The printer trie (root used in transparent print):
//
//   ESC [ 4 i, CSI 4 i, ESC ! P, ESC ~ P, ESC ~ p, ESC }     end of the job
//   ESC a                          ct100: terminal fonts; otherwise the end
//   ESC [ z, CSI z, ESC % A        end of a job redirected to an aux port, which
//                                  gives the print settings back; without a
//                                  redirection printed as they came
//   ESC ! b                        printed, matching starts again
//   ESC ~ d1 ; d2 ; d3 ; d4 R      character size (";" and "0".."6" loop)
//   ESC ( NUL                      host profile 4: to the printer as it is;
//                                  otherwise printed as it came
//   ESC d f b h g c                ct100: terminal fonts of a glyph kind
//   ESC w SOH, ESC W SOH           host profile 1: dropped
//   CR LF FF, CR FF, LF FF         host profile 7: one form feed
//
// Any other byte at the root is printer data; inside a sequence the held
// bytes are printed and the byte is matched again from the root.
#include "terminal/engine/road/PrinterCommands.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "terminal/engine/road/AuxPorts.h"
#include "terminal/engine/road/DeviceActions.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/core/ControlBytes.h"
#include "terminal/engine/core/Parser.h"
#include "terminal/engine/core/Profiles.h"
#include "terminal/engine/core/StatusLine.h"

namespace kelvara::engine {
namespace {

extern const DeviceMatchNode kRoot;

DeviceMatchState& Matcher(RoadEngine& engine) { return engine.aux.matcher; }

void Restart(RoadEngine& engine) { ResetDeviceMatch(Matcher(engine)); }

// A CR or a GBK lead that the character path holds for its next byte goes
// out as it is.
void FlushHeldPrinterByte(RoadEngine& engine) {
    PrinterState& printer = engine.printer;
    if (!printer.pending) return;
    printer.pending = false;
    PutPrinterByte(engine, printer.pendingByte);
}

// The hold and room for the byte that ended the sequence.
using HeldBytes = std::array<std::uint8_t, kDeviceMatchHeldLimit + 1>;

// Takes the held bytes out (copied first: a held byte may start a print of
// its own); matching starts again. Their count.
int TakeHeld(RoadEngine& engine, HeldBytes& bytes) {
    const DeviceMatchState& matcher = Matcher(engine);
    const int count = std::min(matcher.heldCount, kDeviceMatchHeldLimit);
    std::copy(matcher.held, matcher.held + count, bytes.begin());
    Restart(engine);
    return count;
}

void PrintHeld(RoadEngine& engine) {
    HeldBytes held;
    const int count = TakeHeld(engine, held);
    for (int i = 0; i < count; ++i) PrintHostChar(engine, held[i]);
}

// Inside a sequence: the held bytes are printed, the byte is matched again.
void ReplayAndMatchAgain(RoadEngine& engine, std::uint8_t byte) {
    PrintHeld(engine);
    MatchDeviceCommandByte(engine, Matcher(engine), kRoot, byte);
}

// The whole sequence is printer data.
void PrintAsItCame(RoadEngine& engine, std::uint8_t byte) {
    PrintHeld(engine);
    PrintHostChar(engine, byte);
}

void EndJob(RoadEngine& engine, std::uint8_t) { EndPrintJob(engine); }

void EndRedirectedJob(RoadEngine& engine, std::uint8_t byte) {
    if (!PrintRedirectionActive(engine)) {
        PrintAsItCame(engine, byte);
        return;
    }
    // The job ends on the aux port it was sent to, then the settings that
    // sent it there are given back.
    EndPrintJob(engine);
    RestoreRedirectedPrintSettings(engine);
    SelectInputRouter(engine);
}

bool Ct100(RoadEngine& engine) { return IsCt100(Params(engine)); }

// The emitter flags of glyph kinds 0-3 (ct100 only).
constexpr std::uint8_t kFlagsOfKind[] = {0, kGlyphDoubleWidth, kGlyphDoubleHeightUpper,
                                         kGlyphDoubleWidth | kGlyphDoubleHeightUpper};

// Terminal fonts at 16 dots with the emitter flags of a glyph kind.
void UseTerminalFonts(RoadEngine& engine, int kind) {
    SessionParams& record = Params(engine);
    record.PrinterUseTerminalFonts = 1;
    record.PrinterFontSize = 1;
    engine.printer.glyphFlags = Ct100(engine) ? kFlagsOfKind[kind & 3] : 0;
    Restart(engine);
}

template <int Kind>
void FontCommand(RoadEngine& engine, std::uint8_t byte) {
    if (Ct100(engine)) {
        UseTerminalFonts(engine, Kind);
    } else {
        PrintAsItCame(engine, byte);
    }
}

void EscA(RoadEngine& engine, std::uint8_t) {
    if (Ct100(engine)) {
        UseTerminalFonts(engine, 0);
    } else {
        EndPrintJob(engine);
    }
}

// The printer's own command: a byte the character path still holds (a CR, a
// GBK lead) goes first, then the command as it is, never drawn or dropped.
void SendHeldAsPrinterCommand(RoadEngine& engine, std::uint8_t byte) {
    HeldBytes command;
    const int count = TakeHeld(engine, command);
    command[count] = byte;
    FlushHeldPrinterByte(engine);
    PutPrinterBytes(engine, command.data(), static_cast<std::uint32_t>(count + 1));
}

void EscParenNul(RoadEngine& engine, std::uint8_t byte) {
    if (ProfilePrintsEscParenNul(Params(engine))) {
        SendHeldAsPrinterCommand(engine, byte);
    } else {
        PrintAsItCame(engine, byte);
    }
}

void EscWSoh(RoadEngine& engine, std::uint8_t byte) {
    if (ProfileSwallowsEscWSoh(Params(engine))) {
        Restart(engine);
    } else {
        PrintAsItCame(engine, byte);
    }
}

void FormFeed(RoadEngine& engine, std::uint8_t byte) {
    if (ProfileFoldsFormFeeds(Params(engine))) {
        Restart(engine);
        PrintHostChar(engine, FF);
    } else {
        PrintAsItCame(engine, byte);
    }
}

// The glyph kind of (d2, d3).
int KindOfDigits(std::uint8_t d2, std::uint8_t d3) { return (d2 == '1' ? 1 : 0) + (d3 == '1' ? 2 : 0); }

// ESC ~ d1 ; d2 ; d3 ; d4 R; a digit the host left out counts as "0".
void CharacterSize(RoadEngine& engine, std::uint8_t) {
    const DeviceMatchState& matcher = Matcher(engine);
    auto digit = [&](int index) -> std::uint8_t {
        if (index >= matcher.heldCount) return '0';
        const std::uint8_t b = matcher.held[index];
        return b >= '0' && b <= '9' ? b : '0';
    };
    const std::uint8_t d1 = digit(2), d2 = digit(4), d3 = digit(6), d4 = digit(8);
    Restart(engine);
    if (Params(engine).PrinterUseTerminalFonts) {
        const int kind = KindOfDigits(d2, d3);
        engine.printer.glyphFlags = Ct100(engine) ? kFlagsOfKind[kind] : 0;
        engine.printer.sizeNumber = static_cast<std::uint8_t>(d4 - '0');
        return;
    }
    static constexpr std::uint8_t kSizeLetter[] = {'A', 'B', 'C', 'D'};
    const std::uint8_t command[] = {FS,  static_cast<std::uint8_t>(d1 == '1' ? 'K' : 'J'),
                                    ESC, 'I', kSizeLetter[KindOfDigits(d2, d3)],
                                    FS,  'S', 0, static_cast<std::uint8_t>(2 * (d4 - '0')),
                                    FS,  'U'};
    for (std::uint8_t b : command) PutPrinterByte(engine, b);
}

#define KELVARA_NODE(name, ...)                                          \
    const DeviceMatchChild name##Children[] = {__VA_ARGS__};             \
    const DeviceMatchNode name = {name##Children, static_cast<int>(std::size(name##Children)), ReplayAndMatchAgain}

#define KELVARA_TILDE_PARAMETER(c) {c, false, nullptr, &kTilde}

extern const DeviceMatchNode kTilde;
KELVARA_NODE(kTilde, {'P', true, EndJob, nullptr}, {'p', true, EndJob, nullptr}, {'R', true, CharacterSize, nullptr},
             KELVARA_TILDE_PARAMETER(';'), KELVARA_TILDE_PARAMETER('0'), KELVARA_TILDE_PARAMETER('1'),
             KELVARA_TILDE_PARAMETER('2'), KELVARA_TILDE_PARAMETER('3'), KELVARA_TILDE_PARAMETER('4'),
             KELVARA_TILDE_PARAMETER('5'), KELVARA_TILDE_PARAMETER('6'));
KELVARA_NODE(kCsi4, {'i', true, EndJob, nullptr});
KELVARA_NODE(kCsi, {'4', false, nullptr, &kCsi4}, {'z', true, EndRedirectedJob, nullptr});
KELVARA_NODE(kEscBang, {'P', true, EndJob, nullptr}, {'b', true, PrintAsItCame, nullptr});
KELVARA_NODE(kEscParen, {NUL, true, EscParenNul, nullptr});
KELVARA_NODE(kEscPercent, {'A', true, EndRedirectedJob, nullptr});
KELVARA_NODE(kEscW, {SOH, true, EscWSoh, nullptr});
KELVARA_NODE(kEsc, {'[', false, nullptr, &kCsi}, {'!', false, nullptr, &kEscBang}, {'~', false, nullptr, &kTilde},
             {'(', false, nullptr, &kEscParen}, {'%', false, nullptr, &kEscPercent}, {'}', true, EndJob, nullptr},
             {'a', true, EscA, nullptr}, {'d', true, FontCommand<0>, nullptr}, {'f', true, FontCommand<0>, nullptr},
             {'b', true, FontCommand<3>, nullptr}, {'h', true, FontCommand<3>, nullptr},
             {'g', true, FontCommand<1>, nullptr}, {'c', true, FontCommand<2>, nullptr},
             {'w', false, nullptr, &kEscW}, {'W', false, nullptr, &kEscW});
KELVARA_NODE(kFormFeedAfter, {FF, true, FormFeed, nullptr});
KELVARA_NODE(kCr, {LF, false, nullptr, &kFormFeedAfter}, {FF, true, FormFeed, nullptr});

#undef KELVARA_TILDE_PARAMETER
#undef KELVARA_NODE

const DeviceMatchChild kRootChildren[] = {
    {ESC, false, nullptr, &kEsc},
    {CSI, false, nullptr, &kCsi},
    {CR, false, nullptr, &kCr},
    {LF, false, nullptr, &kFormFeedAfter},
};
const DeviceMatchNode kRoot = {kRootChildren, static_cast<int>(std::size(kRootChildren)), PrintHostChar};

bool OnNetworkLink(const SessionParams& record) { return record.CommunicationMode == 1; }

// The telnet CR NUL: a CR waits for its next byte, a NUL after it is dropped.
bool HoldsCr(const SessionParams& record) { return OnNetworkLink(record) && record.Crlf != 1; }

bool IsGb2312Pair(std::uint8_t lead, std::uint8_t trail) { return lead >= 0xA0 && lead <= 0xF7 && trail > 0x9F; }

void PrintPlainByte(RoadEngine& engine, std::uint8_t byte);

// The byte after a held CR or GBK lead.
void PrintAfterHeld(RoadEngine& engine, std::uint8_t held, std::uint8_t byte) {
    if (held == CR) {
        PutPrinterByte(engine, CR);
        if (byte != NUL) PrintPlainByte(engine, byte);
        return;
    }
    if (IsGb2312Pair(held, byte)) {
        PutPrinterByte(engine, held);
        PutPrinterByte(engine, byte);
    } else if (byte > 0x27) {
        PrintGlyph(engine, static_cast<std::uint16_t>(0x8000 | (held << 8) | byte), 0);
    } else {
        PutPrinterByte(engine, held);
        PrintPlainByte(engine, byte);
    }
}

void PrintPlainByte(RoadEngine& engine, std::uint8_t byte) {
    const SessionParams& record = Params(engine);
    PrinterState& printer = engine.printer;
    if (printer.pending) {
        printer.pending = false;
        PrintAfterHeld(engine, printer.pendingByte, byte);
        return;
    }
    const bool holdCr = byte == CR && HoldsCr(record);
    const bool holdLead = record.PrinterGbkDirect != 0 && byte >= 0x81;
    if (holdCr || holdLead) {
        printer.pending = true;
        printer.pendingByte = byte;
        return;
    }
    PutPrinterByte(engine, byte);
}

}  // namespace

const DeviceMatchNode& PrinterTrieRoot() { return kRoot; }

void PutPrinterByte(RoadEngine& engine, std::uint8_t byte) { PutPrinterBytes(engine, &byte, 1); }

void PutPrinterBytes(RoadEngine& engine, const std::uint8_t* bytes, std::uint32_t count) {
    if (engine.routing.printerDiscard) return;
    AppendAuxOutput(engine, bytes, count);
}

void EmitPrinterByte(TerminalCore& engine, std::uint8_t byte) { PutPrinterByte(RoadOf(engine), byte); }

void ClearParseBuffer(RoadEngine& engine) {
    Restart(engine);
    engine.printer.pending = false;
}

void PrinterCommandRouter(TerminalCore& core, std::uint8_t byte) {
    RoadEngine& engine = RoadOf(core);
    MatchDeviceCommandByte(engine, Matcher(engine), kRoot, byte);
}

void PrintHostChar(RoadEngine& engine, std::uint8_t byte) {
    if (engine.routing.printerDiscard) return;
    const SessionParams& record = Params(engine);
    if (record.PrinterPort != 0) return PassbookPutChar(engine, byte);
    if (record.PrinterUseTerminalFonts) return PrintGlyphLine(engine, byte);
    PrintPlainByte(engine, byte);
}

void EndPrintJob(RoadEngine& engine) {
    // A CR or a lead byte still held is the job's last byte.
    FlushHeldPrinterByte(engine);
    FlushGlyphLine(engine);
    ClearParseBuffer(engine);
    SetLptKeptOpen(false);
    engine.status.PrintMode = 0;
    if (Params(engine).PrinterPort != 0 && engine.hostRoad.currentAuxPort != kNoAuxPort) CloseAuxPort(engine);
    SelectInputRouter(engine);
    engine.routing.printerDiscard = 0;
    RefreshStatusLine(engine);
}

}  // namespace kelvara::engine
