// Reads the NIST response-file format of the published test vectors
// ("KEY = 00ff..", "[ENCRYPT]" sections, '#' comments), as Debian's
// python3-cryptography-vectors carries them.
#pragma once

#include <cstdint>
#include <fstream>
#include <istream>
#include <map>
#include <string>
#include <vector>

namespace kelvara::testing {

constexpr const char* kVectorRoot = "/usr/lib/python3/dist-packages/cryptography_vectors";

struct NistRecord {
    std::string section;  // "ENCRYPT", "DECRYPT" or empty
    std::map<std::string, std::string> fields;
};

inline std::string TrimmedLine(const std::string& line) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return "";
    }
    const auto last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

// Every record of the text, in order.
inline std::vector<NistRecord> ParseNistRecords(std::istream& in) {
    std::vector<NistRecord> records;
    std::string section;
    NistRecord current;
    auto flush = [&] {
        if (!current.fields.empty()) {
            records.push_back(current);
        }
        current = NistRecord{section, {}};
    };
    std::string raw;
    while (std::getline(in, raw)) {
        const std::string line = TrimmedLine(raw);
        if (line.empty()) {
            flush();
        } else if (line[0] == '[') {
            flush();
            section = line.substr(1, line.find(']') - 1);
            current.section = section;
        } else if (line[0] != '#') {
            const auto equals = line.find('=');
            if (equals != std::string::npos) {
                current.fields[TrimmedLine(line.substr(0, equals))] = TrimmedLine(line.substr(equals + 1));
            }
        }
    }
    flush();
    return records;
}

// Every record of the file, in order; empty when the file cannot be read.
inline std::vector<NistRecord> ReadNistRecords(const std::string& relativePath) {
    std::ifstream in(std::string(kVectorRoot) + "/" + relativePath);
    return ParseNistRecords(in);
}

inline std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

}  // namespace kelvara::testing
