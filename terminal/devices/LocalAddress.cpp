/*
 * Turns host names into IPv4 addresses and reports the local end of a connection: the host's own
 * address as dotted text, and the hardware address of the interface that holds a given IPv4
 * address, with a hex formatter for that address. ResolveHostIpv4 and LocalHostDottedAddress share
 * ResolveByName, which keeps the first AF_INET answer of getaddrinfo. InterfaceHardwareAddress
 * walks the getifaddrs list twice: once to find the owning interface's name, then to find that
 * name's AF_PACKET entry. No state is kept between calls.
 */
#include "terminal/devices/LocalAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace kelvara::devices {
namespace {

// Only IPv4 stream results are asked for, and the first entry that carries an AF_INET address
// wins. The result list is freed on every path after a successful lookup.
bool ResolveByName(const char* name, in_addr* address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    bool ok = false;
    for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr != nullptr) {
            *address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
            ok = true;
            break;
        }
    }
    freeaddrinfo(found);
    return ok;
}

}  // namespace

bool ResolveHostIpv4(const char* host, in_addr* address) {
    if (host == nullptr || host[0] == '\0') {
        return false;
    }
    in_addr resolved{};
    if (inet_pton(AF_INET, host, &resolved) != 1 && !ResolveByName(host, &resolved)) {
        return false;
    }
    // The broadcast address is refused whether it was typed in dotted form or came back from the
    // lookup, and `address` is left untouched.
    if (resolved.s_addr == INADDR_BROADCAST) {
        return false;
    }
    *address = resolved;
    return true;
}

bool LocalHostDottedAddress(char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) {
        return false;
    }
    // The buffer is emptied first, so every later false return leaves empty text behind.
    buffer[0] = '\0';
    char name[256] = {};
    // Passing one byte less than the zero-filled array keeps a terminator even when a long host
    // name is cut short.
    if (gethostname(name, sizeof name - 1) != 0) {
        return false;
    }
    in_addr address{};
    char text[INET_ADDRSTRLEN] = {};
    if (!ResolveByName(name, &address) || inet_ntop(AF_INET, &address, text, sizeof text) == nullptr) {
        return false;
    }
    if (std::strlen(text) >= size) {
        return false;
    }
    std::memcpy(buffer, text, std::strlen(text) + 1);
    return true;
}

bool InterfaceHardwareAddress(in_addr local, std::uint8_t* address, std::size_t capacity,
                              std::size_t* length) {
    *length = 0;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return false;
    }
    // First the interface that holds the address, then its link-layer entry.
    const char* owner = nullptr;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        const auto* inet = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (inet->sin_addr.s_addr == local.s_addr && (entry->ifa_flags & IFF_LOOPBACK) == 0) {
            owner = entry->ifa_name;
            break;
        }
    }
    // This pass runs only when an owner was found, and it stops at the first packet entry with the
    // same interface name.
    for (ifaddrs* entry = list; owner != nullptr && entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET ||
            std::strcmp(entry->ifa_name, owner) != 0) {
            continue;
        }
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        std::size_t n = link->sll_halen;
        // The reported length is clamped first to the sockaddr_ll array and then to the caller's
        // capacity. A 6-byte buffer therefore receives at most 6 bytes.
        if (n > sizeof link->sll_addr) {
            n = sizeof link->sll_addr;
        }
        if (n > capacity) {
            n = capacity;
        }
        bool allZero = true;
        for (std::size_t k = 0; k < n; ++k) {
            allZero = allZero && link->sll_addr[k] == 0;
        }
        // An empty or all-zero address leaves the length at 0. The break still ends the search, so
        // the result is false.
        if (n > 0 && !allZero) {
            std::memcpy(address, link->sll_addr, n);
            *length = n;
        }
        break;
    }
    freeifaddrs(list);
    return *length > 0;
}

void WriteHexPairsZeroFilled(const std::uint8_t* bytes, std::size_t length, char* buffer,
                             std::size_t size) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::memset(buffer, 0, size);
    // A pair is written only when both of its digits fit. For 6 bytes, a size of 13 takes all 12
    // digits and keeps a zero at the end, while a size of 12 takes all 12 digits with no zero
    // after them.
    for (std::size_t k = 0; k < length && 2 * k + 1 < size; ++k) {
        buffer[2 * k] = kDigits[bytes[k] >> 4];
        buffer[2 * k + 1] = kDigits[bytes[k] & 0x0F];
    }
}

}  // namespace kelvara::devices
