// Telnet subnegotiation frames as a host writes and reads them, for the
// test hosts, benchmarks and fuzz targets that play a host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvara::testing {

// The bytes between IAC SB <option> and IAC SE of the first such
// subnegotiation in `wire`, IAC IAC undone, and in `end` (when given) where
// the bytes behind its IAC SE start; false when there is none.
inline bool FindSubnegotiation(const std::string& wire, std::uint8_t option, std::string* payload,
                               std::size_t* end = nullptr) {
    const std::string start = {'\xff', '\xfa', static_cast<char>(option)};
    std::size_t at = wire.find(start);
    if (at == std::string::npos) {
        return false;
    }
    payload->clear();
    for (at += start.size(); at + 1 < wire.size(); ++at) {
        if (wire[at] == '\xff') {
            if (wire[at + 1] == '\xf0') {
                if (end != nullptr) {
                    *end = at + 2;
                }
                return true;
            }
            ++at;  // IAC IAC
        }
        payload->push_back(wire[at]);
    }
    return false;
}

inline std::string Subnegotiation(std::uint8_t option, const std::string& payload) {
    std::string out = {'\xff', '\xfa', static_cast<char>(option)};
    for (char c : payload) {
        out.push_back(c);
        if (c == '\xff') {
            out.push_back(c);
        }
    }
    out += "\xff\xf0";
    return out;
}

}  // namespace kelvara::testing
