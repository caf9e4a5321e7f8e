// Select graphic rendition and the character-protection attribute: how later
// characters look. Three SGR tables: ct100 has its own, ansi its own (plus
// the CSI 2 ; f ; b m colour form), every other type the general one.

#include "terminal/engine/Actions.h"
#include "terminal/engine/ModesAndReports.h"
#include "terminal/engine/Parser.h"
#include "terminal/engine/Profiles.h"

namespace kelvara::engine {
namespace {

// Bits 4-6 of the attribute word hold the background code, which is why SetBackground shifts a
// code left by 4.
constexpr std::uint16_t kBackgroundMask = 0x0070;
// These rendition bits sit on the same bits as kBackgroundMask. That overlap is why
// RenditionBitsLocked keeps them from overwriting the background.
constexpr std::uint16_t kRendition10 = 0x0010;
constexpr std::uint16_t kRendition20 = 0x0020;
constexpr std::uint16_t kRendition40 = 0x0040;
// RenditionMaskAndBits reports only these low nine bits; every bit above them always counts as
// kept.
constexpr std::uint16_t kRenditionBits = 0x01FF;
// The same code that kSgrColourCode gives SGR 37 and 47.
constexpr int kNormalColour = 5;

// SGR 30-37 and 40-47 order the colours black, red, green, yellow, blue,
// magenta, cyan, white; the attribute word numbers them differently.
constexpr std::uint16_t kSgrColourCode[8] = {0, 7, 2, 6, 1, 4, 3, 5};

using RenditionHandler = void (*)(Engine&, int parameter);

// Every handler reads and writes the current attribute word through this reference.
std::uint16_t& Word(Engine& engine) { return engine.screen.attribute; }

bool ColourMode(const Engine& engine) { return Params(engine).ColorMode != 0; }

bool Profile11Or12(const Engine& engine) { return ProfileColourBackgroundBits(Params(engine)); }

// In colour mode the host profiles 11 and 12 use bits 4-6 as the background
// only: rendition bits 0x10/0x20/0x40 are left alone there.
bool RenditionBitsLocked(const Engine& engine) { return ColourMode(engine) && Profile11Or12(engine); }

// Clears bits 4-6 and puts the code there. A code above 7 loses its high bits: code 6 gives 0x60,
// code 9 gives 0x10.
void SetBackground(Engine& engine, std::uint16_t code) {
    Word(engine) = static_cast<std::uint16_t>((Word(engine) & ~kBackgroundMask) | ((code << 4) & kBackgroundMask));
}

void SetBits(Engine& engine, std::uint16_t bits) { Word(engine) = static_cast<std::uint16_t>(Word(engine) | bits); }
void ClearBits(Engine& engine, std::uint16_t bits) { Word(engine) = static_cast<std::uint16_t>(Word(engine) & ~bits); }

void SetCharsetFields(Engine& engine, std::uint16_t glInUse, std::uint16_t glLocked, std::uint16_t grInUse,
                      std::uint16_t grLocked) {
    engine.charsets.fields = CharsetFields{glInUse, glLocked, grInUse, grLocked};
}

bool CharsetFieldsBySgr(const Engine& engine) {
    return TypeSetsCharsetsBySgr(Params(engine));
}

// --- the handlers, one per effect -----------------------------------------

void Nothing(Engine&, int) {}

// Also clears boldColour, which ForegroundColour checks for SGR 33.
void ResetRendition(Engine& engine, int) {
    Word(engine) = kSgrResetAttribute;
    engine.modes.boldColour = 0;
}

// In colour mode the foreground becomes code 2 and boldColour is set; outside colour mode the
// foreground becomes code 7.
void Bold(Engine& engine, int) {
    if (ColourMode(engine)) {
        SetForegroundColour(engine, 2);
        engine.modes.boldColour = 1;
    } else {
        SetForegroundColour(engine, 7);
    }
}

// Profiles 11 and 12 in colour mode leave the word untouched.
void Faint(Engine& engine, int) {
    if (!ColourMode(engine)) {
        SetForegroundColour(engine, 2);
    } else if (!Profile11Or12(engine)) {
        SetForegroundColour(engine, 6);
    }
}

// When bits 4-6 are background only, the background is set to code 0 too.
void ForegroundBlack(Engine& engine, int) {
    SetForegroundColour(engine, 0);
    if (RenditionBitsLocked(engine)) SetBackground(engine, 0);
}

void Blink(Engine& engine, int) {
    SetBits(engine, kCellBlink);
    if (ColourMode(engine)) SetForegroundColour(engine, 1);
}

void NormalColour(Engine& engine, int) { SetForegroundColour(engine, kNormalColour); }

void NormalColourUnlessLocked(Engine& engine, int) {
    if (!RenditionBitsLocked(engine)) SetForegroundColour(engine, kNormalColour);
}

// On locked profiles these bits are the background, so setting them would change the colour; the
// parameter does nothing there.
template <std::uint16_t Bits>
void SetRendition(Engine& engine, int) {
    if (!RenditionBitsLocked(engine)) SetBits(engine, Bits);
}

template <std::uint16_t Bits>
void ClearRendition(Engine& engine, int) {
    if (!RenditionBitsLocked(engine)) ClearBits(engine, Bits);
}

// Underline, blink and reverse bits are changed in every mode.
template <std::uint16_t Bits>
void SetVideoBit(Engine& engine, int) { SetBits(engine, Bits); }

template <std::uint16_t Bits>
void ClearVideoBit(Engine& engine, int) { ClearBits(engine, Bits); }

// Only on emulation types that take their character sets from SGR. Both GL fields go to 0 and both
// GR fields to kCharsetGr.
void CharsetFieldsDefault(Engine& engine, int) {
    if (CharsetFieldsBySgr(engine)) SetCharsetFields(engine, 0, 0, kCharsetGr, kCharsetGr);
}

void CharsetFieldsAllGr(Engine& engine, int) {
    if (CharsetFieldsBySgr(engine)) SetCharsetFields(engine, kCharsetGr, kCharsetGr, kCharsetGr, kCharsetGr);
}

// Ignored outside colour mode. The index wraps with & 7, so 31 gives index 1 and then code 7.
// After Bold on profiles 11 and 12, 33 gives kNormalColour instead of code 6.
void ForegroundColour(Engine& engine, int parameter) {
    if (!ColourMode(engine)) return;
    std::uint16_t code = kSgrColourCode[(parameter - 30) & 7];
    if (parameter == 33 && engine.modes.boldColour && Profile11Or12(engine)) code = kNormalColour;
    SetForegroundColour(engine, code);
}

// For example, 41 gives index 1, code 7 and background bits 0x70; outside colour mode nothing
// changes.
void BackgroundColour(Engine& engine, int parameter) {
    if (ColourMode(engine)) SetBackground(engine, kSgrColourCode[(parameter - 40) & 7]);
}

// --- the tables -------------------------------------------------------------

constexpr int kTableSize = 48;  // parameters 0..47; larger ones are looked up apart
// Indexed directly by the parameter value.
struct RenditionTable {
    RenditionHandler byParameter[kTableSize];
};

// Short names that keep each table row on one line.
constexpr RenditionHandler kF = ForegroundColour;
constexpr RenditionHandler kB = BackgroundColour;
constexpr RenditionHandler kN = Nothing;

// SGR, general table (vt100, vt220, vt400, xenix, tvi925)
const RenditionTable kGeneralTable = {{
    ResetRendition,                  // 0
    Bold,                            // 1
    Faint,                           // 2
    SetRendition<kRendition40>,      // 3
    SetVideoBit<kCellUnderline>,     // 4
    Blink,                           // 5
    ForegroundBlack,                 // 6
    SetVideoBit<kCellReverse>,       // 7
    SetRendition<kRendition10>,      // 8
    SetRendition<kRendition20>,      // 9
    CharsetFieldsDefault,            // 10
    CharsetFieldsDefault,            // 11
    CharsetFieldsAllGr,              // 12
    kN, kN, kN, kN, kN, kN, kN, kN,  // 13-20
    NormalColour,                    // 21
    NormalColour,                    // 22
    ClearRendition<kRendition40>,    // 23
    ClearVideoBit<kCellUnderline>,   // 24
    ClearVideoBit<kCellBlink>,       // 25
    NormalColourUnlessLocked,        // 26
    ClearVideoBit<kCellReverse>,     // 27
    ClearRendition<kRendition10>,    // 28
    ClearRendition<kRendition20>,    // 29
    kF, kF, kF, kF, kF, kF, kF, kF,  // 30-37
    kN, kN,                          // 38, 39
    kB, kB, kB, kB, kB, kB, kB, kB,  // 40-47
}};

// SGR, ansi table: 3/6/8/9 and their resets are arranged differently.
const RenditionTable kAnsiTable = {{
    ResetRendition,                  // 0
    Bold,                            // 1
    Faint,                           // 2
    SetRendition<kRendition20>,      // 3
    SetVideoBit<kCellUnderline>,     // 4
    Blink,                           // 5
    SetRendition<kRendition40>,      // 6
    SetVideoBit<kCellReverse>,       // 7
    ForegroundBlack,                 // 8
    SetRendition<kRendition10>,      // 9
    CharsetFieldsDefault,            // 10
    CharsetFieldsDefault,            // 11
    CharsetFieldsAllGr,              // 12
    kN, kN, kN, kN, kN, kN, kN, kN,  // 13-20
    NormalColour,                    // 21
    NormalColour,                    // 22
    ClearRendition<kRendition20>,    // 23
    ClearVideoBit<kCellUnderline>,   // 24
    ClearVideoBit<kCellBlink>,       // 25
    ClearRendition<kRendition40>,    // 26
    ClearVideoBit<kCellReverse>,     // 27
    NormalColourUnlessLocked,        // 28
    ClearRendition<kRendition10>,    // 29
    kF, kF, kF, kF, kF, kF, kF, kF,  // 30-37
    kN, kN,                          // 38, 39
    kB, kB, kB, kB, kB, kB, kB, kB,  // 40-47
}};

// SGR, ct100 table: no resets but 0 and 82, 2 is black.
const RenditionTable kCt100Table = {{
    ResetRendition,                  // 0
    Bold,                            // 1
    ForegroundBlack,                 // 2
    SetRendition<kRendition20>,      // 3
    SetVideoBit<kCellUnderline>,     // 4
    Blink,                           // 5
    ForegroundBlack,                 // 6
    SetVideoBit<kCellReverse>,       // 7
    kN, kN, kN, kN, kN,              // 8-12
    kN, kN, kN, kN, kN, kN, kN, kN,  // 13-20
    kN, kN, kN, kN, kN, kN, kN, kN, kN,  // 21-29
    kF, kF, kF, kF, kF, kF, kF, kF,  // 30-37
    kN, kN,                          // 38, 39
    kB, kB, kB, kB, kB, kB, kB, kB,  // 40-47
}};
// Lies outside the table, so HandlerFor maps it apart, and only for ct100.
constexpr int kCt100NormalParameter = 82;

// ct100 and ansi get their own tables; every other emulation type uses the general one.
const RenditionTable& TableFor(const Engine& engine) {
    switch (Params(engine).EmulationType) {
        case kEmuCt100: return kCt100Table;
        case kEmuAnsi: return kAnsiTable;
        default: return kGeneralTable;
    }
}

// Parameters 0-47 come from the table. 82 on ct100 means normal colour unless locked. Negative
// values and anything else above 47, 82 on other types included, do nothing.
RenditionHandler HandlerFor(const Engine& engine, const RenditionTable& table, int parameter) {
    if (parameter >= 0 && parameter < kTableSize) return table.byParameter[parameter];
    if (parameter == kCt100NormalParameter && IsCt100(Params(engine))) {
        return NormalColourUnlessLocked;
    }
    return Nothing;
}

// ansi CSI 2 ; f ; b m: the character-set fields back to their defaults and
// both colours at once, whatever the colour mode.
bool AnsiColourPair(Engine& engine) {
    // Only ansi with exactly three parameters, the first being 2; any other SGR goes on to the
    // table.
    if (!IsAnsi(Params(engine)) || ParamCount(engine) != 3 || Param(engine, 0) != 2) return false;
    SetCharsetFields(engine, 0, 0, kCharsetGr, kCharsetGr);
    // CSI 2;1;4 m sets foreground code 7 and background code 1, which is bits 0x10.
    SetForegroundColour(engine, kSgrColourCode[Param(engine, 1) % 8]);
    SetBackground(engine, kSgrColourCode[Param(engine, 2) % 8]);
    return true;
}

}  // namespace

// Replaces only the kCellColourMask bits; bits of the code outside the mask are dropped.
void SetForegroundColour(Engine& engine, std::uint16_t code) {
    Word(engine) = static_cast<std::uint16_t>((Word(engine) & ~kCellColourMask) | (code & kCellColourMask));
}

// Parameters run left to right, so a later one overrides an earlier one: with 1;0 the bold is
// undone by the reset.
void SelectGraphicRendition(Engine& engine, std::uint8_t) {
    if (AnsiColourPair(engine)) return;
    const RenditionTable& table = TableFor(engine);
    const int count = ParamCount(engine);
    for (int index = 0; index < count; ++index) {
        const int parameter = Param(engine, index);
        HandlerFor(engine, table, parameter)(engine, parameter);
    }
}

// 1 sets protection; 0 and 2 clear it; any other value leaves it unchanged.
void SelectCharacterProtection(Engine& engine, std::uint8_t) {
    switch (Param(engine, 0)) {
        case 1: SetBits(engine, kCellProtected); break;
        case 0:
        case 2: ClearBits(engine, kCellProtected); break;
        default: break;
    }
}

// Returns false, leaving keep and set unwritten, for any parameter outside the nine listed.
// Example: 24 gives keep = ~kCellUnderline and set = 0; 0 gives keep = set = the reset word's low
// nine bits, with keep also taking every bit above them.
bool RenditionMaskAndBits(Engine& engine, int parameter, std::uint16_t* keep, std::uint16_t* set) {
    static const int kAreaRenditions[] = {0, 1, 4, 5, 7, 22, 24, 25, 27};
    bool known = false;
    for (int accepted : kAreaRenditions) known = known || accepted == parameter;
    if (!known) return false;
    // Every rendition handler is word := (word & k) | s, so running it on a
    // word of all ones gives k | s and on zero gives s.
    const std::uint16_t savedWord = Word(engine);
    // Bold changes boldColour, so it is saved with the word. The trial runs then have no lasting
    // effect.
    const std::uint8_t savedBold = engine.modes.boldColour;
    const RenditionHandler handler = HandlerFor(engine, TableFor(engine), parameter);
    // Uses the handler of the current table, so the result depends on the emulation type and
    // colour mode in force.
    Word(engine) = 0xFFFF;
    handler(engine, parameter);
    const std::uint16_t fromOnes = Word(engine);
    Word(engine) = 0;
    handler(engine, parameter);
    const std::uint16_t fromZero = Word(engine);
    // The real word goes back only after both trial runs.
    Word(engine) = savedWord;
    engine.modes.boldColour = savedBold;
    *keep = static_cast<std::uint16_t>(fromOnes | ~kRenditionBits);
    *set = static_cast<std::uint16_t>(fromZero & kRenditionBits);
    return true;
}

}  // namespace kelvara::engine
