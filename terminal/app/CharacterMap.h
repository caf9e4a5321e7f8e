// The character-map file: the Unicode character drawn for each byte of the
// line-drawing set. Text lines of two hexadecimal code digits, a colon and
// four value digits ("71:2500"), '#' comments, lower-case digits only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::app {

class CharacterMap {
public:
    static constexpr std::size_t kMaxEntries = 256;
    static constexpr std::size_t kMaxFileBytes = 1 << 20;  // what LoadOnce reads at most

    struct Entry {
        std::uint8_t code;
        std::uint16_t value;
    };

    // Reads a map's text. An invalid file (a third code digit, a fifth value
    // digit, a value digit before two code digits) leaves the map empty.
    void Parse(std::string_view text);
    // Reads the file the first time a look-up needs it; a file that is
    // missing, empty or invalid is not read again until Forget().
    void LoadOnce(const std::string& path);
    // The next look-up reads the file again (engine start).
    void Forget();

    // The value of the first entry for `code`; false when there is none.
    bool Lookup(std::uint8_t code, std::uint16_t& value) const;
    const std::vector<Entry>& Entries() const { return entries_; }
    bool LoadAttempted() const { return loadAttempted_; }

private:
    std::vector<Entry> entries_;
    bool loadAttempted_ = false;
};

}  // namespace kelvara::app
