#include "terminal/app/CharacterMap.h"

#include <string>

#include "platform/SafeRewrite.h"

namespace kelvara::app {
namespace {

int LowerHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool IsBlank(char c) {
    // A CR is a blank, so files written with CRLF read the same.
    return c == ' ' || c == '\t' || c == '\r';
}

}  // namespace

void CharacterMap::Parse(std::string_view text) {
    entries_.clear();
    std::vector<Entry> found;
    int codeDigits = 0, valueDigits = 0;
    unsigned code = 0, value = 0;
    bool inValue = false;
    bool skipLine = false;  // inside a comment or after a character that is no digit
    auto startEntry = [&] {
        codeDigits = valueDigits = 0;
        code = value = 0;
        inValue = false;
    };
    auto finishEntry = [&] {
        if (valueDigits == 4) found.push_back({static_cast<std::uint8_t>(code), static_cast<std::uint16_t>(value)});
        startEntry();
    };
    for (std::size_t i = 0; i < text.size() && found.size() < kMaxEntries; ++i) {
        const char c = text[i];
        if (c == '\n') {
            if (!skipLine) finishEntry();
            skipLine = false;
            startEntry();
            continue;
        }
        if (skipLine) continue;
        if (c == '#') {
            finishEntry();
            skipLine = true;
            continue;
        }
        if (IsBlank(c)) {
            if (valueDigits == 4) finishEntry();
            continue;
        }
        if (c == ':') {
            inValue = true;
            continue;
        }
        const int digit = LowerHexDigit(c);
        if (digit < 0) {
            // Not a digit of this format (an upper-case letter among them):
            // the entry is dropped, the rest of the line ignored.
            startEntry();
            skipLine = true;
            continue;
        }
        if (!inValue) {
            if (++codeDigits > 2) return;  // invalid file
            code = code * 16 + static_cast<unsigned>(digit);
        } else {
            if (codeDigits != 2 || ++valueDigits > 4) return;  // invalid file
            value = value * 16 + static_cast<unsigned>(digit);
        }
    }
    // An entry still open at the end of the file is dropped.
    entries_ = std::move(found);
}

void CharacterMap::LoadOnce(const std::string& path) {
    if (loadAttempted_) return;
    loadAttempted_ = true;
    // 256 entries with generous comments stay far below the bound; a path
    // that names a FIFO, a device or a huge file must not stall the drawing:
    // such a file is refused unread.
    std::string text;
    if (!platform::ReadWholeFile(path, text, kMaxFileBytes)) return;
    Parse(text);
}

void CharacterMap::Forget() {
    entries_.clear();
    loadAttempted_ = false;
}

bool CharacterMap::Lookup(std::uint8_t code, std::uint16_t& value) const {
    for (const Entry& entry : entries_) {
        if (entry.code == code) {
            value = entry.value;
            return true;
        }
    }
    return false;
}

}  // namespace kelvara::app
