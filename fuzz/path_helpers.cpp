// Paths, "KEY=value" lines, keyed values, connection names and the lines of
// files read whole come from files and users: any bytes must be handled
// without reading or writing past a buffer, and every result must fit the
// buffer it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Utility/FileNameRules.h"
#include "Utility/PathHelpers.h"
#include "Utility/StringHelpers.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

// Splits the input at the first two 0x00 bytes into up to three pieces.
std::string Piece(const std::string& input, int index) {
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) {
        const std::size_t next = input.find('\0', start);
        if (next == std::string::npos) return {};
        start = next + 1;
    }
    const std::size_t end = input.find('\0', start);
    return input.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the buffer sizes, the rest is text.
    const std::size_t small = 1 + (data[0] & 0x1F);
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string first = Piece(input, 0);
    const std::string second = Piece(input, 1);

    char joined[300];
    if (char* out = Tessaro::JoinPath(first.c_str(), second.c_str(), joined, small)) {
        Require(out == joined && std::strlen(joined) < small);
    }

    char key[40];
    char value[40];
    const int split = Tessaro::SplitAtChar(first.c_str(), '=', key, small, value, small);
    Require(split >= -3 && split <= 0);
    if (split == 0) Require(std::strlen(key) < small && std::strlen(value) < small);

    char keyed[40];
    if (char* found = Tessaro::FindKeyedValue(first.c_str(), second.c_str(), keyed, small)) {
        Require(found == keyed && std::strlen(keyed) < small);
    }

    std::string offending;
    if (Tessaro::CheckFileName(input, offending)) Require(offending.empty());
    else Require(offending.size() <= input.size());

    int counter = 0;
    if (Tessaro::ParseCopyPrefix(input, counter)) Require(counter >= 1);
    std::string name = input;
    if (Tessaro::IncrementCopyCounter(name)) {
        int after = 0;
        Require(Tessaro::ParseCopyPrefix(name, after) && after >= 2);
    } else {
        Require(name == input);
    }

    std::string extension;
    if (Tessaro::GetPathExtension(input, extension)) Require(!extension.empty() && extension[0] == '.');
    std::string path = input;
    Tessaro::GetParentFolder(path);
    path = input;
    Tessaro::ReplaceFileName(path, second);
    Tessaro::RenamePathExtension(path, ".lnk");

    // Lines of a file read whole: views inside the text, without line ends.
    for (std::string_view line : Tessaro::SplitLines(input)) {
        Require(line.data() >= input.data() && line.data() + line.size() <= input.data() + input.size());
        Require(line.find('\n') == std::string_view::npos);
    }

    std::string trimmedCopy(first);
    std::vector<char> buffer(trimmedCopy.begin(), trimmedCopy.end());
    buffer.push_back('\0');
    Tessaro::TrimInPlace(buffer.data());
    Require(std::strlen(buffer.data()) <= trimmedCopy.size());
    return 0;
}
