// Printer-controller mode until the printer-command matcher is built: every
// host byte is printer data, except the sequences that end a print job,
// which bring the host bytes back to the screen. Without them the mode would
// take everything the host sends, replies to its reports included, until the
// next connection.
//
// The sequences that end a job, whatever sequence started it (CSI 5 i,
// ESC {, ESC ! b, ESC ~ O / b, ESC z 22;1 e, tvi925 ESC `):
//   ESC [ 4 i, CSI 4 i                 media copy off
//   ESC ! P, ESC ~ P, ESC ~ p           (ESC ~ may carry ';' and '0'..'6' first)
//   ESC }
//   ESC a                               not in ct100, where it is a printer font
// A sequence that breaks off goes to the printer as it came, and its last
// byte is looked at again as the possible start of the next one.
//
// Weak, like the other stand-ins: the matcher replaces all three routines.
#include <cstring>

#include "terminal/engine/DeviceActions.h"
#include "terminal/engine/HostRoad.h"
#include "terminal/engine/Parser.h"
#include "terminal/engine/Profiles.h"
#include "terminal/engine/StatusLine.h"

namespace kelvara::engine {
namespace {

constexpr std::uint8_t ESC = 0x1B;

enum class EndMatch { kNone, kPrefix, kEndOfJob };

struct EndSequence {
    const char* bytes;
    bool ct100Too;  // ESC a is a font command in ct100
};

const EndSequence kEndSequences[] = {
    {"\x1b[4i", true},  // MC off
    {"\x9b" "4i", true},
    {"\x1b!P", true},
    {"\x1b}", true},
    {"\x1b" "a", false},
};

bool IsTildeParameter(std::uint8_t byte) { return byte == ';' || (byte >= '0' && byte <= '6'); }

// ESC ~ [; 0-6]* P or p.
EndMatch MatchTildeSequence(const std::uint8_t* held, int count) {
    for (int i = 2; i < count; ++i) {
        if (IsTildeParameter(held[i])) continue;
        const bool last = i == count - 1;
        return last && (held[i] == 'P' || held[i] == 'p') ? EndMatch::kEndOfJob : EndMatch::kNone;
    }
    return EndMatch::kPrefix;
}

EndMatch MatchEndSequence(const Engine& engine, const std::uint8_t* held, int count) {
    if (count >= 2 && held[0] == ESC && held[1] == '~') return MatchTildeSequence(held, count);
    if (count == 1 && held[0] == ESC) return EndMatch::kPrefix;  // also ESC ~ ...
    const bool ct100 = IsCt100(Params(engine));
    for (const EndSequence& sequence : kEndSequences) {
        if (ct100 && !sequence.ct100Too) continue;
        const int length = static_cast<int>(std::strlen(sequence.bytes));
        if (count > length || std::memcmp(held, sequence.bytes, static_cast<std::size_t>(count)) != 0) continue;
        return count == length ? EndMatch::kEndOfJob : EndMatch::kPrefix;
    }
    return EndMatch::kNone;
}

void PrintHeldBytes(Engine& engine, int count) {
    RoutingState& routing = engine.routing;
    for (int i = 0; i < count; ++i) EmitPrinterByte(engine, routing.printerHeld[i]);
    routing.printerHeldCount = 0;
}

// Printing stops: what waits for the printer goes out, the host bytes go
// back to the screen.
void EndPrintJob(Engine& engine) {
    engine.routing.printerHeldCount = 0;
    engine.status.PrintMode = 0;
    SelectInputRouter(engine);
    RefreshStatusLine(engine);
}

}  // namespace

__attribute__((weak)) void ClearParseBuffer(Engine& engine) { engine.routing.printerHeldCount = 0; }

__attribute__((weak)) void EmitPrinterByte(Engine& engine, std::uint8_t byte) {
    if (engine.routing.printerDiscard) return;
    AppendAuxOutput(engine, &byte, 1);
}

__attribute__((weak)) void PrinterCommandRouter(Engine& engine, std::uint8_t byte) {
    RoutingState& routing = engine.routing;
    if (routing.printerHeldCount >= kPrinterHeldLimit) PrintHeldBytes(engine, routing.printerHeldCount);
    routing.printerHeld[routing.printerHeldCount++] = byte;
    switch (MatchEndSequence(engine, routing.printerHeld, routing.printerHeldCount)) {
        case EndMatch::kPrefix:
            return;
        case EndMatch::kEndOfJob:
            EndPrintJob(engine);
            return;
        case EndMatch::kNone:
            break;
    }
    if (routing.printerHeldCount == 1) {
        PrintHeldBytes(engine, 1);
        return;
    }
    // A sequence broke off: its bytes are printer data, and this byte may
    // start the next one.
    PrintHeldBytes(engine, routing.printerHeldCount - 1);
    PrinterCommandRouter(engine, byte);
}

}  // namespace kelvara::engine
