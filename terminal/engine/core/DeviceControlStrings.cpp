// Device-control strings: user-defined keys, macros and soft characters.
// While a string is open the ordinary decoder is replaced by StringDecoder.
#include <algorithm>
#include <cstring>

#include "terminal/engine/core/Actions.h"
#include "terminal/engine/core/Parser.h"
#include "terminal/engine/core/ParserStates.h"
#include "terminal/engine/core/Screen.h"
#include "terminal/engine/core/Profiles.h"

namespace kelvara::engine {

namespace {

// Records which kind of string is open, so FinishString knows whether a pending user key or a
// glyph still has to be committed when the terminator arrives.
enum DcsKind : std::uint8_t { kDcsNone, kDcsUserKeys, kDcsMacro, kDcsSoftChars };

// Marks a repeat run in a stored macro. The run is stored as mark, count, data bytes, mark, and
// SendMacro expands it when the macro is sent.
constexpr std::uint8_t kMacroRepeatMark = 0xFF;
constexpr int kSoftBandSize = kSoftGlyphSize / 2;  // 24 columns of 6 dots per band

// Turns one hex digit of either case into its value, for example 'b' gives 11. It returns -1 for
// any other byte, and every caller ends the string on that value.
int HexValue(std::uint8_t b) {
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    return -1;
}

// Used both when a string ends normally and when it fails. It puts back the host byte decoder and
// the ground state, and it clears the kind. Work stored before this call stays stored.
void AbortString(TerminalCore& engine) {
    engine.parser.byteDecoder = DecodeHostByte;
    engine.parser.escapeState = GroundState;
    engine.parser.dcsKind = kDcsNone;
}

// --- user-defined keys ------------------------------------------------------

// Key numbers a host may define, and the key words they stand for.
const std::uint8_t kKeyNumbersProfile9[16] = {17, 18, 19, 20, 21, 24, 25, 26, 31, 32, 33, 34, 37, 38, 40, 0};
const std::uint8_t kKeyNumbersSpecialUse[16] = {17, 18, 19, 20, 21, 23, 24, 25, 26, 33, 34, 31, 32, 37, 38, 40};
const std::uint8_t kKeyNumbersDefault[16] = {17, 18, 19, 20, 21, 24, 25, 26, 31, 32, 33, 34, 35, 36, 39, 40};
const std::uint16_t kKeyWordsProfile4[16] = {0x86, 0x86, 0x86, 0x86, 0x86, 0x86, 0x87, 0x88,
                                             0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x90};
const std::uint16_t kKeyWordsProfile9[16] = {0xDE00, 0xDF00, 0xE000, 0xE100, 0xE200, 0xE300, 0xE400, 0xE500,
                                             0xE600, 0xE700, 0xE800, 0xE900, 0xEA00, 0xEB00, 0xEC00, 0};
const std::uint16_t kKeyWordsDefault[16] = {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88,
                                            0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x90};

// Returns the position 0..15 of a host key number in the list chosen for the session, or -1 if the
// number is not in it. That position then indexes the key-word table picked by KeyWordAt.
int FindKeyNumber(const TerminalCore& engine, int number) {
    const SessionParams& params = Params(engine);
    const std::uint8_t* list = kKeyNumbersDefault;
    if (ProfileHasOwnUserKeyTables(params)) {
        list = kKeyNumbersProfile9;
    } else if (params.PinpadSpecialUse) {
        list = kKeyNumbersSpecialUse;
    }
    for (int i = 0; i < 16; ++i) {
        if (list[i] == number) return i;
    }
    return -1;
}

// The F6-folding profile is tested before the own-tables profile, so a session that answers both
// reads the folding words.
std::uint16_t KeyWordAt(const TerminalCore& engine, int position) {
    const SessionParams& params = Params(engine);
    if (ProfileFoldsFirstUserKeysOntoF6(params)) return kKeyWordsProfile4[position];
    if (ProfileHasOwnUserKeyTables(params)) return kKeyWordsProfile9[position];
    return kKeyWordsDefault[position];
}

void UserKeyNumberState(TerminalCore& engine, std::uint8_t b);

// Does nothing unless a '/' has armed a key. A high nibble with no partner is not counted in
// stringLength, so it is dropped. For example, "4A5" stores only 0x4A.
void StorePendingUserKey(TerminalCore& engine) {
    ParserState& parser = engine.parser;
    if (!parser.userKeyPending) return;
    SetUserKey(engine, parser.userKeyWord, parser.stringLength, parser.stringBuffer);
    parser.userKeyPending = 0;
    parser.stringLength = 0;
}

// Resets the per-key fields and waits for the next key number. It is reached on every ';' and at
// the start of the string.
void StartNextUserKey(TerminalCore& engine) {
    ParserState& parser = engine.parser;
    parser.userKeyNumber = 0;
    parser.userKeyPending = 0;
    parser.stringLength = 0;
    parser.nibbleCount = 0;
    parser.escapeState = UserKeyNumberState;
}

// Reads the hex definition of the armed key. A ';' commits that key and starts the next one, and
// any byte that is not a hex digit ends the whole string.
void UserKeyHexState(TerminalCore& engine, std::uint8_t b) {
    ParserState& parser = engine.parser;
    if (b == ';') {
        StorePendingUserKey(engine);
        StartNextUserKey(engine);
        return;
    }
    const int nibble = HexValue(b);
    if (nibble < 0) {
        AbortString(engine);
        return;
    }
    parser.sequenceDone |= kHexDataSeen;
    if (parser.nibbleCount % 2 == 0) {
        // The length is tested on the high nibble, before a new byte is opened, so writes never go
        // past kUserKeyMaxBytes.
        if (parser.stringLength >= kUserKeyMaxBytes) {
            AbortString(engine);
            return;
        }
        parser.stringBuffer[parser.stringLength] = static_cast<std::uint8_t>(nibble << 4);
    } else {
        // The low nibble completes the byte. For "4A", 0x40 is written first, then OR-ed to 0x4A,
        // and only then is the length counted.
        parser.stringBuffer[parser.stringLength++] |= static_cast<std::uint8_t>(nibble);
    }
    ++parser.nibbleCount;
}

// Discards the definition of a key number that is not in the list, up to the next ';'.
void UserKeySkipState(TerminalCore& engine, std::uint8_t b) {
    if (b == ';') StartNextUserKey(engine);
}

void UserKeyNumberState(TerminalCore& engine, std::uint8_t b) {
    ParserState& parser = engine.parser;
    if (IsDigit(b)) {
        // Adds up decimal digits and caps the total at 9999 so the 16-bit field cannot overflow.
        // For example, "17" gives 1*10+7 = 17.
        parser.userKeyNumber = static_cast<std::uint16_t>(std::min(parser.userKeyNumber * 10 + (b - '0'), 9999));
        return;
    }
    // Numbers of 256 or more are never in a list, so they are treated as unknown without
    // searching.
    const int position = parser.userKeyNumber < 256 ? FindKeyNumber(engine, parser.userKeyNumber) : -1;
    if (position < 0) {
        if (b == ';') {
            StartNextUserKey(engine);
        } else {
            parser.escapeState = UserKeySkipState;
        }
        return;
    }
    if (b != '/') {
        AbortString(engine);
        return;
    }
    // A known key followed by '/' arms a definition. A known key followed by any other byte ends
    // the string.
    parser.userKeyWord = KeyWordAt(engine, position);
    parser.userKeyPending = 1;
    parser.stringLength = 0;
    parser.nibbleCount = 0;
    parser.escapeState = UserKeyHexState;
}

// A first parameter of 0 clears every existing key. When PinpadLockDefinedKey is set, the
// definitions are refused.
void BeginUserKeys(TerminalCore& engine) {
    if (Param(engine, 0) == 0) ClearUserKeys(engine);
    if (Params(engine).PinpadLockDefinedKey) {
        AbortString(engine);
        return;
    }
    engine.parser.dcsKind = kDcsUserKeys;
    StartNextUserKey(engine);
}

// --- macros -----------------------------------------------------------------

void DeleteMacro(MacroStore& store, int id) {
    // Removes a macro's bytes and closes the gap. For example, take A at 0 with length 4 and B at
    // 4 with length 3, so used is 7. Deleting A moves B's 3 bytes down, B's start becomes 0 and
    // used becomes 3.
    const int start = store.start[id];
    const int length = store.length[id];
    if (length == 0) return;
    std::memmove(store.bytes + start, store.bytes + start + length, static_cast<std::size_t>(store.used - start - length));
    for (int i = 0; i < kMacroCount; ++i) {
        if (store.length[i] != 0 && store.start[i] > start) store.start[i] = static_cast<std::uint16_t>(store.start[i] - length);
    }
    store.used = static_cast<std::uint16_t>(store.used - length);
    store.length[id] = 0;
    store.start[id] = 0;
}

// Appends one byte to the macro being defined; false when the store is full.
bool StoreMacroByte(TerminalCore& engine, std::uint8_t byte) {
    MacroStore& store = engine.parser.macros;
    // The macro being defined always starts at the old end of the store, so appending at used
    // keeps its bytes in one piece.
    if (store.used >= kMacroStoreSize) return false;
    store.bytes[store.used++] = byte;
    ++store.length[engine.parser.macroId];
    return true;
}

// When the store is full, the rest of the string is dropped and the bytes already stored are kept.
void StoreOrAbort(TerminalCore& engine, std::uint8_t byte) {
    if (!StoreMacroByte(engine, byte)) AbortString(engine);
}

void MacroTextState(TerminalCore& engine, std::uint8_t b) { StoreOrAbort(engine, b); }

void MacroHexState(TerminalCore& engine, std::uint8_t b);

// One hex digit of a Pen 1 macro: the second digit of a pair stores the
// byte; anything but a hex digit ends the string.
void StoreMacroHexDigit(TerminalCore& engine, std::uint8_t b) {
    ParserState& parser = engine.parser;
    const int nibble = HexValue(b);
    if (nibble < 0) {
        AbortString(engine);
        return;
    }
    // Even counts open a byte and odd counts complete it. The count goes up before the test result
    // is used.
    if (parser.nibbleCount++ % 2 == 0) {
        parser.macroHex = static_cast<std::uint8_t>(nibble << 4);
        return;
    }
    StoreOrAbort(engine, static_cast<std::uint8_t>(parser.macroHex | nibble));
}

// Hex pairs of a repeat run, closed by ';'.
void MacroRepeatHexState(TerminalCore& engine, std::uint8_t b) {
    // ';' closes the run: it stores the closing mark and returns to plain hex pairs.
    ParserState& parser = engine.parser;
    if (b == ';') {
        parser.nibbleCount = 0;
        parser.escapeState = MacroHexState;
        StoreOrAbort(engine, kMacroRepeatMark);
        return;
    }
    StoreMacroHexDigit(engine, b);
}

// Reads the decimal count of a "!count;" run and caps it at 255 so that it fits in the count byte.
void MacroRepeatCountState(TerminalCore& engine, std::uint8_t b) {
    ParserState& parser = engine.parser;
    if (IsDigit(b)) {
        parser.macroRepeatCount = static_cast<std::uint16_t>(std::min(parser.macroRepeatCount * 10 + (b - '0'), 255));
        return;
    }
    if (b != ';') {
        AbortString(engine);
        return;
    }
    parser.nibbleCount = 0;
    parser.escapeState = MacroRepeatHexState;
    // Writes the opening mark and the count byte before the run's hex data arrives.
    if (StoreMacroByte(engine, kMacroRepeatMark)) {
        StoreOrAbort(engine, static_cast<std::uint8_t>(parser.macroRepeatCount));
    } else {
        AbortString(engine);
    }
}

void MacroHexState(TerminalCore& engine, std::uint8_t b) {
    ParserState& parser = engine.parser;
    // '!' starts a repeat only between pairs. In the middle of a pair it reaches
    // StoreMacroHexDigit and ends the string.
    if (b == '!' && parser.nibbleCount % 2 == 0) {
        parser.macroRepeatCount = 0;
        parser.escapeState = MacroRepeatCountState;
        return;
    }
    StoreMacroHexDigit(engine, b);
}

// The parameters are the macro number, the delete mode and the encoding. The intro must end in
// 'z', otherwise the string ends.
void MacroIntroState(TerminalCore& engine, std::uint8_t b) {
    ParserState& parser = engine.parser;
    const int id = Param(engine, 0);
    const int deleteMode = Param(engine, 1);
    const int encoding = Param(engine, 2);
    if (b != 'z' || id >= kMacroCount || deleteMode > 1) {
        AbortString(engine);
        return;
    }
    MacroStore& store = parser.macros;
    // Mode 1 empties the whole store. Otherwise only this macro's old bytes are removed before it
    // is defined again.
    if (deleteMode == 1) {
        store = MacroStore{};
    } else {
        DeleteMacro(store, id);
    }
    parser.macroId = static_cast<std::uint8_t>(id);
    store.start[id] = store.used;
    store.length[id] = 0;
    parser.nibbleCount = 0;
    parser.dcsKind = kDcsMacro;
    // An encoding of 1 reads hex pairs with repeat runs. Any other value stores the printable
    // bytes as they arrive.
    parser.escapeState = encoding == 1 ? MacroHexState : MacroTextState;
}

// --- soft characters ----------------------------------------------------------

void LoadCurrentGlyph(TerminalCore& engine) {
    // Hands the finished glyph to the screen only if the glyph was marked as used.
    ParserState& parser = engine.parser;
    if (parser.softGlyphUsed) LoadSoftChar(engine.screen, parser.softCode, parser.softGlyph);
    parser.softGlyphUsed = 0;
}

void StartGlyph(ParserState& parser) {
    std::memset(parser.softGlyph, 0, sizeof(parser.softGlyph));
    parser.softColumn = 0;
    parser.softBand = 0;
    parser.softGlyphUsed = 0;
}

// '?'..'~' carry six dots each, '/' moves to the next band, ';' loads the glyph and moves to the
// next code, and any other byte ends the string.
void SoftSixelState(TerminalCore& engine, std::uint8_t b) {
    ParserState& parser = engine.parser;
    if (b >= '?' && b <= '~') {
        // Dots beyond the glyph's width or its two bands are dropped.
        if (parser.softColumn < parser.softWidth && parser.softBand < 2) {
            // Subtracting 0x3F gives the six dot bits. For example, '~' gives 0x3F, all six dots,
            // and '?' gives none. Band 1 starts at index kSoftBandSize.
            parser.softGlyph[parser.softBand * kSoftBandSize + parser.softColumn] |= static_cast<std::uint8_t>(b - 0x3F);
        }
        // The column and band stop counting at 0xFF so that a long row cannot wrap back into the
        // glyph.
        if (parser.softColumn < 0xFF) ++parser.softColumn;
        parser.softGlyphUsed = 1;
        return;
    }
    if (b == '/') {
        if (parser.softBand < 0xFF) ++parser.softBand;
        parser.softColumn = 0;
        return;
    }
    if (b == ';') {
        // Marked as used even when no dots came, so ";;" loads a blank glyph.
        parser.softGlyphUsed = 1;
        LoadCurrentGlyph(engine);
        // The last code is 94, so a ';' after that glyph ends the string instead of going past it.
        if (parser.softCode >= 94) {
            AbortString(engine);
            return;
        }
        ++parser.softCode;
        StartGlyph(parser);
        return;
    }
    AbortString(engine);
}

// The set's name: one optional intermediate, then the final byte.
void SoftNameState(TerminalCore& engine, std::uint8_t b) {
    ParserState& parser = engine.parser;
    // Bytes below 0x30 are intermediates, and a second one ends the string. The first byte from
    // 0x30 up is the final and starts the dot data.
    if (b < 0x30) {
        if (parser.softNameIntermediate != 0) {
            AbortString(engine);
            return;
        }
        parser.softNameIntermediate = b;
        return;
    }
    parser.softNameFinal = b;
    parser.escapeState = SoftSixelState;
}

// Parameter 1 is the first code (0..94), parameter 2 is the erase mode (0..2), and parameter 3
// picks a glyph width of 9 when it is nonzero, 13 when it is zero. An erase mode of 2 clears every
// soft character first.
void BeginSoftChars(TerminalCore& engine) {
    ParserState& parser = engine.parser;
    const int code = Param(engine, 1);
    const int erase = Param(engine, 2);
    if (code > 94 || erase > 2) {
        AbortString(engine);
        return;
    }
    if (erase == 2) LoadSoftChar(engine.screen, kClearAllSoftChars, nullptr);
    parser.dcsKind = kDcsSoftChars;
    parser.softCode = static_cast<std::uint8_t>(code);
    parser.softWidth = Param(engine, 3) != 0 ? 9 : 13;
    parser.softNameIntermediate = 0;
    parser.softNameFinal = 0;
    StartGlyph(parser);
    parser.escapeState = SoftNameState;
}

// --- the string frame ---------------------------------------------------------

void FinishString(TerminalCore& engine) {
    // Commits the work still pending for the open kind. Macro bytes are stored as they arrive, so
    // macros need nothing here. The call then returns to ground.
    switch (engine.parser.dcsKind) {
        case kDcsUserKeys: StorePendingUserKey(engine); break;
        case kDcsSoftChars: LoadCurrentGlyph(engine); break;
        default: break;
    }
    AbortString(engine);
}

void StringEscState(TerminalCore& engine, std::uint8_t b) {
    if (b == '\\') {
        FinishString(engine);
    } else {
        AbortString(engine);
    }
}

// Collects the numeric parameters and picks the string kind from the byte after them. A ',' or ';'
// that NextParameter refuses ends the string.
void DcsParamState(TerminalCore& engine, std::uint8_t b) {
    if (IsDigit(b)) {
        CollectDigit(engine, b);
        return;
    }
    switch (b) {
        case ',': case ';':
            if (!NextParameter(engine)) AbortString(engine);
            return;
        case ' ': case '-': case '+': return;
        case '!': engine.parser.escapeState = MacroIntroState; return;
        case '|': BeginUserKeys(engine); return;
        case '{': BeginSoftChars(engine); return;
        default: AbortString(engine); return;
    }
}

}  // namespace

// Does nothing when there is no key-binding table.
void ClearUserKeys(TerminalCore& engine) {
    if (engine.keyBindings) std::memset(engine.keyBindings, 0, sizeof(KeyBindingTable));
}

void SetUserKey(TerminalCore& engine, std::uint16_t keyWord, int length, const std::uint8_t* bytes) {
    // Ignores a missing table, missing bytes, key word 0 and an empty definition.
    if (!engine.keyBindings || !bytes || keyWord == 0 || length <= 0) return;
    // A binding record holds 41 bytes; a longer definition is cut to them.
    const std::size_t kept = std::min<std::size_t>(static_cast<std::size_t>(length), FuncKeyRecord::kMaxSequence);
    SetKeyBinding(*engine.keyBindings, keyWord, kept, bytes);
}

// Replaces the byte decoder until the string ends, so every following byte goes through
// StringDecoder.
void EnterDcs(TerminalCore& engine, std::uint8_t) {
    ParserState& parser = engine.parser;
    ClearParameters(parser);
    parser.dcsKind = kDcsNone;
    parser.byteDecoder = StringDecoder;
    parser.escapeState = DcsParamState;
}

// The C1 terminator finishes the string. Printable bytes go to the current string state, CR and LF
// are ignored, and any other control ends the string.
void StringDecoder(TerminalCore& engine, std::uint8_t byte) {
    ParserState& parser = engine.parser;
    if (byte == 0x9C) {
        FinishString(engine);
    } else if (byte >= 0x20 && byte <= 0x7E) {
        parser.escapeState(engine, byte);
    } else if (byte == 0x1B) {
        // Clears the hex-data flag so the next state starts without it. StringEscState then waits
        // for the '\' that ends the string.
        parser.sequenceDone &= static_cast<std::uint8_t>(~kHexDataSeen);
        parser.escapeState = StringEscState;
    } else if (byte == 0x0D || byte == 0x0A) {
        return;
    } else {
        AbortString(engine);
    }
}

// Sends the macro one byte at a time through WriteReply and expands each repeat run. For example,
// FF 03 41 42 FF sends "ABABAB".
void SendMacro(TerminalCore& engine, int macroNumber) {
    if (macroNumber < 0 || macroNumber >= kMacroCount) return;
    const MacroStore& store = engine.parser.macros;
    const int start = store.start[macroNumber];
    // The end is clamped to the store size, so a bad start or length cannot read past the byte
    // array.
    const int end = std::min<int>(start + store.length[macroNumber], kMacroStoreSize);
    int i = start;
    while (i < end) {
        if (store.bytes[i] != kMacroRepeatMark) {
            WriteReply(engine, &store.bytes[i], 1);
            ++i;
            continue;
        }
        // 0xFF count bytes... 0xFF, all inside this macro's own bytes.
        if (i + 1 >= end) break;
        // A count of 0 is sent once. If the closing mark is missing, the run reaches the macro's
        // end and the loop stops after it.
        const int count = std::max<int>(store.bytes[i + 1], 1);
        const int runStart = i + 2;
        int runEnd = runStart;
        while (runEnd < end && store.bytes[runEnd] != kMacroRepeatMark) ++runEnd;
        for (int n = 0; n < count; ++n) {
            for (int k = runStart; k < runEnd; ++k) WriteReply(engine, &store.bytes[k], 1);
        }
        i = runEnd + 1;
    }
}

// Reports the free space in whole units of 16 bytes, rounded down. For example, 100 free bytes
// report 6.
int FreeMacroSpace(const TerminalCore& engine) { return (kMacroStoreSize - engine.parser.macros.used) / 16; }

}  // namespace kelvara::engine
