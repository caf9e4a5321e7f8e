// The behaviour this terminal shares with DEC terminals, checked against
// libvterm's screen layer (80 x 24, 8-bit controls, auto wrap on): the same
// bytes must leave the same characters, renditions and cursor.
//
// Left out on purpose, because this system does it differently:
// - a control byte inside a sequence aborts the sequence (libvterm runs the
//   control and goes on with the sequence);
// - SUB shows '?' (libvterm shows nothing);
// - cursor reports are zero-padded to two digits;
// - a wrap on the last row below the scrolling region scrolls the whole
//   page (libvterm overwrites the last row);
// - CUU and CUD stop at the scrolling margins, also when started outside
//   the region (libvterm moves through the margins);
// - IL and DL also act above the top margin, ICH and DCH on any row outside
//   the scrolling region (libvterm ignores them there);
// - erased cells take the default attribute, not the current rendition;
// - HT with every stop cleared goes to column 80 on a 132-column page too;
// - CUP to a double-width row halves the column (libvterm clamps it to the
//   row's half width);
// - SGR 0 sets the protection bit, and SGR 1 is a colour code, not a bit;
// - there is no full reset (ESC c) and no alternate screen;
// - DECCOLM (CSI ? 3 h / l) changes the width and clears the page (libvterm
//   ignores it);
// - a control sequence with 20 or more separators is abandoned and its
//   final byte is shown;
// - DECSTBM with the top margin at or below the bottom one is ignored;
// - every cursor move clears a pending wrap, IND and RI included (libvterm
//   keeps it across them).
#include <gtest/gtest.h>

#include <vterm.h>

#include <memory>
#include <random>
#include <string>

#include "tests/terminal/engine/TerminalHarness.h"

namespace kelvara::engine::testing {
namespace {

struct VtermDeleter {
    void operator()(VTerm* vt) const { vterm_free(vt); }
};

// libvterm with its screen layer, fed the same bytes.
class ReferenceTerminal {
public:
    ReferenceTerminal() : vt_(vterm_new(24, 80)) {
        vterm_set_utf8(vt_.get(), 0);
        screen_ = vterm_obtain_screen(vt_.get());
        vterm_screen_reset(screen_, 1);
    }
    void Feed(const std::string& bytes) { vterm_input_write(vt_.get(), bytes.data(), bytes.size()); }

    std::string Row(int row) const {
        std::string text;
        for (int column = 0; column < 80; ++column) {
            VTermScreenCell cell;
            vterm_screen_get_cell(screen_, VTermPos{row - 1, column}, &cell);
            const uint32_t c = cell.chars[0];
            text += (c == 0) ? ' ' : (c < 0x80 ? static_cast<char>(c) : '#');
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }

    // "BUKR" letters for bold, underline, blink, reverse of each cell.
    std::string Renditions(int row) const {
        std::string text;
        for (int column = 1; column <= 80; ++column) text += CellRendition(row, column);
        return text;
    }

    std::string CellRendition(int row, int column) const {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
        return Letters(cell.attrs.bold, cell.attrs.underline != 0, cell.attrs.blink, cell.attrs.reverse);
    }

    std::pair<int, int> Cursor() const {
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
        return {pos.row + 1, pos.col + 1};
    }

    static std::string Letters(bool bold, bool underline, bool blink, bool reverse) {
        std::string letters = "[";
        if (bold) letters += 'B';
        if (underline) letters += 'U';
        if (blink) letters += 'K';
        if (reverse) letters += 'R';
        return letters + "]";
    }

private:
    std::unique_ptr<VTerm, VtermDeleter> vt_;
    VTermScreen* screen_ = nullptr;
};

std::string CellRendition(Terminal& terminal, int row, int column) {
    const std::uint16_t a = terminal.Cell(row, column).attribute;
    return ReferenceTerminal::Letters((a & kCellColourMask) == 7, a & kCellUnderline, a & kCellBlink, a & kCellReverse);
}

std::string Renditions(Terminal& terminal, int row) {
    std::string text;
    for (int column = 1; column <= 80; ++column) text += CellRendition(terminal, row, column);
    return text;
}

struct Stream {
    const char* what;
    std::string bytes;
};

void ExpectSameAsReference(const Stream& stream, bool renditions) {
    SCOPED_TRACE(stream.what);
    Terminal ours(TerminalSetup{kEmuVt100, false});
    ReferenceTerminal reference;
    ours.Feed(stream.bytes);
    reference.Feed(stream.bytes);
    for (int row = 1; row <= 24; ++row) {
        EXPECT_EQ(ours.Row(row), reference.Row(row)) << "row " << row;
        if (renditions) {
            EXPECT_EQ(Renditions(ours, row), reference.Renditions(row)) << "renditions of row " << row;
        }
    }
    EXPECT_EQ(ours.Cursor(), reference.Cursor());
}

std::string Numbered(int rows) {
    std::string text;
    for (int row = 1; row <= rows; ++row) {
        text += "line " + std::to_string(row);
        if (row < rows) text += "\r\n";
    }
    return text;
}

const std::string kFullPage = Numbered(24);
const std::string kLongLine = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!@#$%^&*()_+-=[]{}<>?";

TEST(LibvtermComparison, CursorMotion) {
    const Stream streams[] = {
        {"absolute positions", "\x1b[5;10Ha\x1b[1;1Hb\x1b[24;80Hc\x1b[12;40Hd\x1b[Ge"},
        {"relative moves clamp at the edges", "\x1b[10;10H\x1b[3A\x1b[4C\x1b[2B\x1b[8Dx\x1b[99A\x1b[99D\x1b[99B\x1b[99Cy"},
        {"CUP beyond the page", "\x1b[99;99Hz\x1b[0;0Hw"},
        {"CR, LF, BS", "abc\rd\nef\b\bg\x08\x08\x08h"},
        {"index and reverse index", kFullPage + "\x1b[1;1H\x1bM\x1bMtop\x1b[24;1H\x1b" "D\x1b" "Dbottom"},
        {"next line", "one\x1b" "Etwo\x1b" "Ethree"},
        {"save and restore", "\x1b[5;5H\x1b" "7\x1b[20;20Hx\x1b" "8y"},
        {"motion inside a scrolling region", "\x1b[5;15r\x1b[10;1H\x1b[3A" "a\x1b[4B" "b\x1b[20;1H\x1b[2Ac"},
        {"HVP", "\x1b[7;9fq\x1b[fr"},
    };
    for (const Stream& s : streams) ExpectSameAsReference(s, false);
}

TEST(LibvtermComparison, Erasing) {
    const std::string page = kFullPage + "\x1b[12;5H";
    const Stream streams[] = {
        {"ED 0", page + "\x1b[J"},
        {"ED 1", page + "\x1b[1J"},
        {"ED 2", page + "\x1b[2J"},
        {"EL 0", page + "\x1b[K"},
        {"EL 1", page + "\x1b[1K"},
        {"EL 2", page + "\x1b[2K"},
        {"ECH", kLongLine + "\x1b[1;10H\x1b[5X\x1b[1;70H\x1b[99X"},
        {"erase then write", page + "\x1b[2J\x1b[HHello\x1b[K"},
    };
    for (const Stream& s : streams) ExpectSameAsReference(s, false);
}

TEST(LibvtermComparison, InsertAndDelete) {
    const Stream streams[] = {
        {"ICH", kLongLine + "\x1b[1;5H\x1b[3@\x1b[1;1H\x1b[@"},
        {"ICH past the end", kLongLine + "\x1b[1;75H\x1b[20@"},
        {"DCH", kLongLine + "\x1b[1;5H\x1b[3P\x1b[1;1H\x1b[P"},
        {"DCH past the end", kLongLine + "\x1b[1;75H\x1b[20P"},
        {"IL", kFullPage + "\x1b[5;1H\x1b[3L"},
        {"DL", kFullPage + "\x1b[5;1H\x1b[3M"},
        {"IL inside a region", kFullPage + "\x1b[4;10r\x1b[6;1H\x1b[2L"},
        {"DL inside a region", kFullPage + "\x1b[4;10r\x1b[6;1H\x1b[2M"},
        {"IL capped by the region", kFullPage + "\x1b[4;10r\x1b[6;1H\x1b[99L"},
        {"insert mode", kLongLine + "\x1b[1;3H\x1b[4hXYZ\x1b[4lW"},
    };
    for (const Stream& s : streams) ExpectSameAsReference(s, false);
}

TEST(LibvtermComparison, ScrollingRegions) {
    const Stream streams[] = {
        {"line feeds at the bottom margin", kFullPage + "\x1b[5;10r\x1b[10;1H\n\n\nnew"},
        {"reverse index at the top margin", kFullPage + "\x1b[5;10r\x1b[5;1H\x1bM\x1bMnew"},
        {"SU and SD", kFullPage + "\x1b[3;20r\x1b[2S\x1b[T"},
        {"whole-page scroll", kFullPage + "\r\nmore\r\nand more"},
        {"region reset", kFullPage + "\x1b[5;10r\x1b[r\x1b[24;1H\nlast"},
        {"margins home the cursor", "\x1b[10;10H\x1b[5;15rx"},
    };
    for (const Stream& s : streams) ExpectSameAsReference(s, false);
}

TEST(LibvtermComparison, Wrap) {
    const Stream streams[] = {
        {"wrap to the next row", kLongLine + kLongLine},
        {"wrap on the last row scrolls", "\x1b[24;1H" + kLongLine + kLongLine},
        {"pending wrap then CR", std::string(80, 'x') + "\rY"},
        {"pending wrap then CUP", std::string(80, 'x') + "\x1b[3;3HY"},
        {"auto wrap off", "\x1b[?7l" + kLongLine + kLongLine + "\x1b[?7h"},
        {"wrap inside the region at the bottom margin", kFullPage + "\x1b[2;6r\x1b[6;1H" + kLongLine + kLongLine},
    };
    for (const Stream& s : streams) ExpectSameAsReference(s, false);
}

TEST(LibvtermComparison, Tabs) {
    const Stream streams[] = {
        {"default stops", "a\tb\tc\td"},
        {"tab to the last column", "\x1b[1;75H\tx"},
        {"set and clear stops", "\x1b[1;5H\x1bH\x1b[1;20H\x1bH\r\tA\tB\x1b[1;9H\x1b[g\r\t\t\tC"},
        {"clear all then set one", "\x1b[3g\x1b[1;30H\x1bH\r\tX"},
        {"backward tab", "\x1b[1;40H\x1b[Za\x1b[2Zb"},
    };
    for (const Stream& s : streams) ExpectSameAsReference(s, false);
}

TEST(LibvtermComparison, DoubleWidthLines) {
    const Stream streams[] = {
        {"text on a double-width line", "\x1b#6Wide line\r\nnormal"},
        {"the cursor stops at half the width", "\x1b[3;1H\x1b#6\x1b[30Cx\x1b[99Cy"},
        {"wrap on a double-width line", "\x1b#6" + std::string(45, 'w')},
        {"back to single width", "\x1b#6abc\x1b#5def"},
    };
    for (const Stream& s : streams) ExpectSameAsReference(s, false);
}

TEST(LibvtermComparison, Renditions) {
    const Stream streams[] = {
        {"underline, blink, reverse and bold", "\x1b[4mU\x1b[5mK\x1b[7mR\x1b[0mn\x1b[1mB\x1b[22mb"},
        {"turning each off", "\x1b[4;5;7mx\x1b[24my\x1b[25mz\x1b[27mw"},
        {"renditions survive cursor moves", "\x1b[7mab\x1b[5;5Hcd\x1b[m e"},
        {"erase after the rendition is reset", "\x1b[7mabc\x1b[m\x1b[1;2H\x1b[K"},
    };
    for (const Stream& s : streams) ExpectSameAsReference(s, true);
}

// Control bytes as ^X, so a failing stream can be read and replayed.
std::string Printable(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        if (c < 0x20) {
            text += '^';
            text += static_cast<char>(c + 0x40);
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

// Random streams of the shared behaviour, renditions included, fed piece
// by piece to both. A
// pending wrap is settled with CR at once, and the actions that differ at
// or outside the scrolling margins are only sent where the two agree.
TEST(LibvtermComparison, RandomStreamsOfSharedBehaviour) {
    std::mt19937 random(4242);
    std::uniform_int_distribution<int> kind(0, 21);
    std::uniform_int_distribution<int> count(0, 30);
    std::uniform_int_distribution<int> row(0, 26);
    std::uniform_int_distribution<int> column(0, 85);
    for (int round = 0; round < 2000; ++round) {
        Terminal ours(TerminalSetup{kEmuVt100, false});
        ReferenceTerminal reference;
        std::string stream;
        auto feed = [&](const std::string& piece) {
            stream += piece;
            ours.Feed(piece);
            reference.Feed(piece);
        };
        auto put = [&](const std::string& piece) {
            feed(piece);
            if (ours.engine().screen.cursor.pendingWrap) feed("\r");
        };
        auto insideRegion = [&ours]() {
            const Screen& screen = ours.engine().screen;
            return screen.cursor.row >= screen.topMargin && screen.cursor.row <= screen.bottomMargin;
        };
        const int pieces = 1 + static_cast<int>(random() % 14);
        for (int i = 0; i < pieces; ++i) {
            const std::string n = std::to_string(count(random));
            switch (kind(random)) {
                case 0: put("\x1b[" + std::to_string(row(random)) + ";" + std::to_string(column(random)) + "H"); break;
                case 1: put("\x1b[" + n + (random() % 2 ? "C" : "D")); break;
                case 2: {
                    // Moves that stay inside the region; at its margins the two differ.
                    const Screen& screen = ours.engine().screen;
                    const int up = screen.cursor.row - screen.topMargin;
                    const int down = screen.bottomMargin - screen.cursor.row;
                    if (!insideRegion()) break;
                    if (random() % 2) {
                        if (up > 0) put("\x1b[" + std::to_string(1 + random() % up) + "A");
                    } else if (down > 0) {
                        put("\x1b[" + std::to_string(1 + random() % down) + "B");
                    }
                    break;
                }
                case 3: put("\x1b[" + std::to_string(random() % 3) + "J"); break;
                case 4: put("\x1b[" + std::to_string(random() % 3) + "K"); break;
                case 5: if (insideRegion()) put("\x1b[" + n + "@"); break;
                case 6: if (insideRegion()) put("\x1b[" + n + "P"); break;
                case 7: if (insideRegion()) put("\x1b[" + n + (random() % 2 ? "L" : "M")); break;
                case 8: put("\x1b[" + n + "X"); break;
                case 9: put("\r"); break;
                case 10: put("\n"); break;
                case 11: put("\t"); break;
                case 12: put("\b"); break;
                case 13: put(random() % 2 ? "\x1b" "D" : "\x1bM"); break;
                case 14: put("\x1b[" + n + "G"); break;
                case 15: {
                    const int top = 1 + static_cast<int>(random() % 23);
                    const int bottom = top + 1 + static_cast<int>(random() % (24 - top));
                    put(random() % 4 ? "\x1b[" + std::to_string(top) + ";" + std::to_string(bottom) + "r" : "\x1b[r");
                    break;
                }
                case 16: put("\x1b[" + n + (random() % 2 ? "S" : "T")); break;
                case 17: {
                    static const char* const kRenditions[] = {"", "0", "1", "4", "5", "7", "22", "24", "25", "27"};
                    std::string sgr = "\x1b[";
                    const int values = 1 + static_cast<int>(random() % 3);
                    for (int v = 0; v < values; ++v) {
                        sgr += (v ? ";" : "") + std::string(kRenditions[random() % std::size(kRenditions)]);
                    }
                    put(sgr + "m");
                    break;
                }
                default: {
                    const int letters = static_cast<int>(random() % 100);
                    for (int j = 0; j < letters; ++j) put(std::string(1, static_cast<char>('a' + random() % 26)));
                }
            }
        }
        bool same = ours.Cursor() == reference.Cursor();
        for (int r = 1; r <= 24 && same; ++r) same = ours.Row(r) == reference.Row(r);
        // Renditions of written cells; blanks left by erasing, inserting and
        // scrolling take the default attribute here (see the list above).
        for (int r = 1; r <= 24 && same; ++r) {
            for (int c = 1; c <= 80 && same; ++c) {
                if ((ours.Cell(r, c).code & 0xFF) == ' ') continue;
                same = CellRendition(ours, r, c) == reference.CellRendition(r, c);
                if (!same) ADD_FAILURE() << "rendition of row " << r << " column " << c;
            }
        }
        if (!same) {
            SCOPED_TRACE("the first random stream that differs: " + Printable(stream));
            ExpectSameAsReference(Stream{"random", stream}, false);
            return;
        }
    }
}

}  // namespace
}  // namespace kelvara::engine::testing
