// Select graphic rendition and the character-protection attribute: how later
// characters look. One SGR table with the rows where ansi and ct100 differ
// (ansi also has the CSI 2 ; f ; b m colour form).

#include "terminal/engine/core/Actions.h"
#include "terminal/engine/core/DispatchTables.h"
#include "terminal/engine/core/ModesAndReports.h"
#include "terminal/engine/core/Parser.h"
#include "terminal/engine/core/Profiles.h"

namespace kelvara::engine {
namespace {

constexpr std::uint16_t kBackgroundMask = 0x0070;
constexpr std::uint16_t kRendition10 = 0x0010;
constexpr std::uint16_t kRendition20 = 0x0020;
constexpr std::uint16_t kRendition40 = 0x0040;
constexpr std::uint16_t kRenditionBits = 0x01FF;
constexpr int kNormalColour = 5;

// SGR 30-37 and 40-47 order the colours black, red, green, yellow, blue,
// magenta, cyan, white; the attribute word numbers them differently.
constexpr std::uint16_t kSgrColourCode[8] = {0, 7, 2, 6, 1, 4, 3, 5};

using RenditionHandler = void (*)(TerminalCore&, int parameter);

std::uint16_t& Word(TerminalCore& engine) { return engine.screen.attribute; }

bool ColourMode(const TerminalCore& engine) { return Params(engine).ColorMode != 0; }

bool Profile11Or12(const TerminalCore& engine) { return ProfileColourBackgroundBits(Params(engine)); }

// In colour mode the host profiles 11 and 12 use bits 4-6 as the background
// only: rendition bits 0x10/0x20/0x40 are left alone there.
bool RenditionBitsLocked(const TerminalCore& engine) { return ColourMode(engine) && Profile11Or12(engine); }

void SetBackground(TerminalCore& engine, std::uint16_t code) {
    Word(engine) = static_cast<std::uint16_t>((Word(engine) & ~kBackgroundMask) | ((code << 4) & kBackgroundMask));
}

void SetBits(TerminalCore& engine, std::uint16_t bits) { Word(engine) = static_cast<std::uint16_t>(Word(engine) | bits); }
void ClearBits(TerminalCore& engine, std::uint16_t bits) { Word(engine) = static_cast<std::uint16_t>(Word(engine) & ~bits); }

void SetCharsetFields(TerminalCore& engine, std::uint16_t glInUse, std::uint16_t glLocked, std::uint16_t grInUse,
                      std::uint16_t grLocked) {
    engine.charsets.fields = CharsetFields{glInUse, glLocked, grInUse, grLocked};
}

// --- the handlers, one per effect -----------------------------------------

void ResetRendition(TerminalCore& engine, int) {
    Word(engine) = kSgrResetAttribute;
    engine.modes.boldColour = 0;
}

void Bold(TerminalCore& engine, int) {
    if (ColourMode(engine)) {
        SetForegroundColour(engine, 2);
        engine.modes.boldColour = 1;
    } else {
        SetForegroundColour(engine, 7);
    }
}

void Faint(TerminalCore& engine, int) {
    if (!ColourMode(engine)) {
        SetForegroundColour(engine, 2);
    } else if (!Profile11Or12(engine)) {
        SetForegroundColour(engine, 6);
    }
}

void ForegroundBlack(TerminalCore& engine, int) {
    SetForegroundColour(engine, 0);
    if (RenditionBitsLocked(engine)) SetBackground(engine, 0);
}

void Blink(TerminalCore& engine, int) {
    SetBits(engine, kCellBlink);
    if (ColourMode(engine)) SetForegroundColour(engine, 1);
}

void NormalColour(TerminalCore& engine, int) { SetForegroundColour(engine, kNormalColour); }

void NormalColourUnlessLocked(TerminalCore& engine, int) {
    if (!RenditionBitsLocked(engine)) SetForegroundColour(engine, kNormalColour);
}

template <std::uint16_t Bits>
void SetRendition(TerminalCore& engine, int) {
    if (!RenditionBitsLocked(engine)) SetBits(engine, Bits);
}

template <std::uint16_t Bits>
void ClearRendition(TerminalCore& engine, int) {
    if (!RenditionBitsLocked(engine)) ClearBits(engine, Bits);
}

template <std::uint16_t Bits>
void SetVideoBit(TerminalCore& engine, int) { SetBits(engine, Bits); }

template <std::uint16_t Bits>
void ClearVideoBit(TerminalCore& engine, int) { ClearBits(engine, Bits); }

void CharsetFieldsDefault(TerminalCore& engine, int) { SetCharsetFields(engine, 0, 0, kCharsetGr, kCharsetGr); }

void CharsetFieldsAllGr(TerminalCore& engine, int) {
    SetCharsetFields(engine, kCharsetGr, kCharsetGr, kCharsetGr, kCharsetGr);
}

void ForegroundColour(TerminalCore& engine, int parameter) {
    if (!ColourMode(engine)) return;
    std::uint16_t code = kSgrColourCode[(parameter - 30) & 7];
    if (parameter == 33 && engine.modes.boldColour && Profile11Or12(engine)) code = kNormalColour;
    SetForegroundColour(engine, code);
}

void BackgroundColour(TerminalCore& engine, int parameter) {
    if (ColourMode(engine)) SetBackground(engine, kSgrColourCode[(parameter - 40) & 7]);
}

// --- the table ----------------------------------------------------------------
// One row per SGR parameter, or run of parameters that do the same, for the
// types it serves; a parameter no row names is ignored.

struct RenditionRow {
    int first;
    int last;
    RenditionHandler handler;  // null: the parameter does nothing
    TypeMask types = kAllTypes;
};

// SGR, general table (vt100, vt220, vt400, xenix, tvi925).
constexpr RenditionRow kGeneralRenditions[] = {
    {0, 0, ResetRendition},
    {1, 1, Bold},
    {2, 2, Faint},
    {3, 3, SetRendition<kRendition40>},
    {4, 4, SetVideoBit<kCellUnderline>},
    {5, 5, Blink},
    {6, 6, ForegroundBlack},
    {7, 7, SetVideoBit<kCellReverse>},
    {8, 8, SetRendition<kRendition10>},
    {9, 9, SetRendition<kRendition20>},
    {10, 11, CharsetFieldsDefault},
    {12, 12, CharsetFieldsAllGr},
    {21, 22, NormalColour},
    {23, 23, ClearRendition<kRendition40>},
    {24, 24, ClearVideoBit<kCellUnderline>},
    {25, 25, ClearVideoBit<kCellBlink>},
    {26, 26, NormalColourUnlessLocked},
    {27, 27, ClearVideoBit<kCellReverse>},
    {28, 28, ClearRendition<kRendition10>},
    {29, 29, ClearRendition<kRendition20>},
    {30, 37, ForegroundColour},
    {40, 47, BackgroundColour},
};

// Where a type differs from the general table; these rows win.
constexpr RenditionRow kRenditionDifferences[] = {
    // ansi: 3, 6, 8, 9 and their resets are arranged differently.
    {3, 3, SetRendition<kRendition20>, kTypeAnsi},
    {6, 6, SetRendition<kRendition40>, kTypeAnsi},
    {8, 8, ForegroundBlack, kTypeAnsi},
    {9, 9, SetRendition<kRendition10>, kTypeAnsi},
    {23, 23, ClearRendition<kRendition20>, kTypeAnsi},
    {26, 26, ClearRendition<kRendition40>, kTypeAnsi},
    {28, 28, NormalColourUnlessLocked, kTypeAnsi},
    {29, 29, ClearRendition<kRendition10>, kTypeAnsi},
    // ct100: 2 is black, 3 sets 0x20, no resets but 0 and 82.
    {2, 2, ForegroundBlack, kTypeCt100},
    {3, 3, SetRendition<kRendition20>, kTypeCt100},
    {8, 29, nullptr, kTypeCt100},
    {82, 82, NormalColourUnlessLocked, kTypeCt100},
    // Only vt100, xenix and ansi take their character-set fields from SGR.
    {10, 12, nullptr, AllBut(kTypeVt100 | kTypeXenix | kTypeAnsi)},
};

constexpr int kRenditionParameters = 83;  // 0..82

struct RenditionTables {
    RenditionHandler byType[kTypeColumns][kRenditionParameters] = {};
};

template <std::size_t N>
constexpr void ApplyRenditionRows(RenditionTables& tables, const RenditionRow (&rows)[N]) {
    for (const RenditionRow& row : rows) {
        for (int column = 0; column < kTypeColumns; ++column) {
            if (!(row.types & TypeBit(column))) continue;
            for (int parameter = row.first; parameter <= row.last; ++parameter) {
                tables.byType[column][parameter] = row.handler;
            }
        }
    }
}

constexpr RenditionTables BuildRenditionTables() {
    RenditionTables tables;
    ApplyRenditionRows(tables, kGeneralRenditions);
    ApplyRenditionRows(tables, kRenditionDifferences);
    return tables;
}

constexpr RenditionTables kRenditions = BuildRenditionTables();

// Null when the parameter does nothing for the type in `column`.
RenditionHandler HandlerFor(int column, int parameter) {
    if (parameter < 0 || parameter >= kRenditionParameters) return nullptr;
    return kRenditions.byType[column][parameter];
}

// ansi CSI 2 ; f ; b m: the character-set fields back to their defaults and
// both colours at once, whatever the colour mode.
bool AnsiColourPair(TerminalCore& engine) {
    if (!IsAnsi(Params(engine)) || ParamCount(engine) != 3 || Param(engine, 0) != 2) return false;
    SetCharsetFields(engine, 0, 0, kCharsetGr, kCharsetGr);
    SetForegroundColour(engine, kSgrColourCode[Param(engine, 1) % 8]);
    SetBackground(engine, kSgrColourCode[Param(engine, 2) % 8]);
    return true;
}

}  // namespace

void SetForegroundColour(TerminalCore& engine, std::uint16_t code) {
    Word(engine) = static_cast<std::uint16_t>((Word(engine) & ~kCellColourMask) | (code & kCellColourMask));
}

void SelectGraphicRendition(TerminalCore& engine, std::uint8_t) {
    if (AnsiColourPair(engine)) return;
    const int column = TypeColumn(Params(engine));
    const int count = ParamCount(engine);
    for (int index = 0; index < count; ++index) {
        const int parameter = Param(engine, index);
        const RenditionHandler handler = HandlerFor(column, parameter);
        if (handler != nullptr) handler(engine, parameter);
    }
}

void SelectCharacterProtection(TerminalCore& engine, std::uint8_t) {
    switch (Param(engine, 0)) {
        case 1: SetBits(engine, kCellProtected); break;
        case 0:
        case 2: ClearBits(engine, kCellProtected); break;
        default: break;
    }
}

bool RenditionMaskAndBits(TerminalCore& engine, int parameter, std::uint16_t* keep, std::uint16_t* set) {
    static const int kAreaRenditions[] = {0, 1, 4, 5, 7, 22, 24, 25, 27};
    bool known = false;
    for (int accepted : kAreaRenditions) known = known || accepted == parameter;
    if (!known) return false;
    // Every rendition handler is word := (word & k) | s, so running it on a
    // word of all ones gives k | s and on zero gives s.
    const std::uint16_t savedWord = Word(engine);
    const std::uint8_t savedBold = engine.modes.boldColour;
    const RenditionHandler handler = HandlerFor(TypeColumn(Params(engine)), parameter);
    Word(engine) = 0xFFFF;
    if (handler != nullptr) handler(engine, parameter);
    const std::uint16_t fromOnes = Word(engine);
    Word(engine) = 0;
    if (handler != nullptr) handler(engine, parameter);
    const std::uint16_t fromZero = Word(engine);
    Word(engine) = savedWord;
    engine.modes.boldColour = savedBold;
    *keep = static_cast<std::uint16_t>(fromOnes | ~kRenditionBits);
    *set = static_cast<std::uint16_t>(fromZero & kRenditionBits);
    return true;
}

}  // namespace kelvara::engine
