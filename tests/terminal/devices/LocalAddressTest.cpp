/*
 * Checks InterfaceHardwareAddress against the kernel's own record for every IPv4 interface, and
 * against an address that no interface holds. For each AF_INET entry from getifaddrs, it asks for
 * the hardware bytes and formats them with WriteHexPairsZeroFilled. It then compares that text
 * with the hex digits read from /sys/class/net/<name>/address. Loopback interfaces, and interfaces
 * whose kernel text is missing or all zeros, must give no address, a length of 0 and empty text.
 */
#include "terminal/devices/LocalAddress.h"
#include "terminal/devices/TcpUnits.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>

namespace kelvara::devices {
namespace {

// The kernel's own text of an interface's hardware address, as upper-case
// digits without separators.
std::string SysfsAddress(const std::string& interface) {
    // If the file cannot be opened, getline leaves text empty and the result is empty; the test
    // then expects no hardware address for that interface.
    std::ifstream file("/sys/class/net/" + interface + "/address");
    std::string text;
    std::getline(file, text);
    std::string digits;
    for (char c : text) {
        // Only hex digits are kept, so separators drop out: "aa:bb:cc:dd:ee:ff" becomes
        // "AABBCCDDEEFF". The unsigned char cast keeps isxdigit and toupper defined for negative
        // chars.
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        }
    }
    return digits;
}

TEST(InterfaceHardwareAddress, MatchesTheKernelForEveryIpv4Interface) {
    ifaddrs* list = nullptr;
    ASSERT_EQ(getifaddrs(&list), 0);
    int checked = 0;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        const in_addr address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        std::uint8_t hardware[16] = {};
        // The length starts at 99, not 0, so an expected 0 proves the call wrote it rather than
        // left it.
        std::size_t length = 99;
        const bool found = InterfaceHardwareAddress(address, hardware, sizeof hardware, &length);
        char text[kMacTextSize] = {};
        WriteHexPairsZeroFilled(hardware, length, text, sizeof text);
        const std::string kernel = SysfsAddress(entry->ifa_name);
        if ((entry->ifa_flags & IFF_LOOPBACK) != 0 || kernel.empty() ||
            kernel.find_first_not_of('0') == std::string::npos) {
            EXPECT_FALSE(found) << entry->ifa_name;
            EXPECT_EQ(length, 0u) << entry->ifa_name;
            EXPECT_EQ(std::string(text), "") << entry->ifa_name;
        } else {
            EXPECT_TRUE(found) << entry->ifa_name;
            // Twelve digits are six bytes written as hex pairs, so only the kernel text's first
            // twelve digits are compared.
            EXPECT_EQ(std::string(text), kernel.substr(0, 12)) << entry->ifa_name;
        }
        ++checked;
    }
    freeifaddrs(list);
    EXPECT_GT(checked, 0);  // at least the loopback interface
}

TEST(InterfaceHardwareAddress, AnAddressNoInterfaceHoldsHasNone) {
    in_addr nowhere{};
    // The address lies in a documentation-only range, so no local interface should hold it.
    inet_pton(AF_INET, "198.51.100.77", &nowhere);
    std::uint8_t hardware[6] = {};
    // The length starts at 5 so that an expected 0 shows the failing call clears it.
    std::size_t length = 5;
    EXPECT_FALSE(InterfaceHardwareAddress(nowhere, hardware, sizeof hardware, &length));
    EXPECT_EQ(length, 0u);
}

}  // namespace
}  // namespace kelvara::devices
