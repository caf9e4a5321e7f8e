// What a test's "LPT1" (a file) holds, read back whole, and how often a run
// of bytes occurs in what was printed.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace kelvara::app::testing {

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace kelvara::app::testing
