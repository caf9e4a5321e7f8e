// What the routed aux device sends back, on its way to the host: the aux
// input hook (port input-hook bits) and the key-translating PIN-pad hook
// (transparent mode).
//
// Aux input hook, by the aux mode flags:
//   host profile 11 with a route pending: collected until CR, FS, "p" or
//     "q"; a reply that begins ESC s is rebuilt (below)
//   collect (2): until CR or ETX, emptied by BS or ","; sent framed STX ..
//     ETX (flag 8, the terminator replaced), 0x80 .. terminator 0x81 (flag
//     1), or as collected
//   flag 8 or 1 without 2: every byte framed on its own
//   otherwise: the bytes as they came
// PIN-pad hook: every byte through the key table first; host profile 11
// with flag 0x10 collects to "t" or the latched length and appends "t";
// collect (2) sends STX .. ETX for CR and the bytes for ETX; else each
// character at once. After CR or ETX went out, transparent mode ends with
// flag 4, and always in host profile 15.
#include <cstring>
#include <string>

#include "terminal/engine/road/AuxPorts.h"
#include "terminal/engine/road/DeviceActions.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/core/ControlBytes.h"
#include "terminal/engine/core/Profiles.h"

namespace kelvara::engine {
namespace {

constexpr std::uint8_t kFrame80Start = 0x80;
constexpr std::uint8_t kFrame80End = 0x81;
constexpr int kDefaultCollectLength = 6;

struct KeyPair {
    std::uint8_t key;
    std::uint8_t character;
};

// Key runs: `count` keys starting at `first` (or listed) map to "1".."9".
using KeyTable = std::basic_string<KeyPair>;

void AddDigitRun(KeyTable& table, const std::uint8_t* keys, int count) {
    for (int i = 0; i < count; ++i) table.push_back({keys[i], static_cast<std::uint8_t>('1' + i)});
}

void AddKeyWordRows(KeyTable& table) {
    static const std::uint8_t kEditKeys[] = {0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9D, 0x9E, 0x9F};
    AddDigitRun(table, kEditKeys, 9);
    table.append({{0x92, '0'}, {0x94, BS}, {0x95, CR}});
    static const std::uint8_t kPadKeys[] = {0xC0, 0xC5, 0xCB, 0xD0, 0xD6, 0xDB, 0xE0, 0xE5, 0xEA};
    AddDigitRun(table, kPadKeys, 9);
    table.append({{0xEF, '0'}, {0xBC, BS}, {0xBD, CR}});
    static const std::uint8_t kKeypadKeys[] = {0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9};
    AddDigitRun(table, kKeypadKeys, 9);
    table.append({{0xB0, '0'}, {0x88, BS}, {0x8D, CR}});
}

void AddLetterRows(KeyTable& table) {
    static const std::uint8_t kLetters[] = {'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X'};
    AddDigitRun(table, kLetters, 9);
    table.append({{'_', '0'}, {'^', BS}, {'t', CR}});
}

const KeyTable& DefaultKeyTable() {
    static const KeyTable table = [] {
        KeyTable t;
        AddLetterRows(t);
        t.push_back({',', BS});
        static const std::uint8_t kLowKeys[] = {'`', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
        AddDigitRun(t, kLowKeys, 9);
        t.append({{'o', '0'}, {'.', '.'}});
        AddKeyWordRows(t);
        return t;
    }();
    return table;
}

// Host profile 11: CR stands for "t", and "t" for CR.
const KeyTable& DeviceProfileKeyTable() {
    static const KeyTable table = [] {
        KeyTable t;
        AddKeyWordRows(t);
        static const std::uint8_t kDigits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
        AddDigitRun(t, kDigits, 9);
        t.append({{'0', '0'}, {'.', '.'}, {BS, BS}, {CR, 't'}, {',', BS}});
        AddLetterRows(t);
        return t;
    }();
    return table;
}

std::uint8_t TranslateKey(const RoadEngine& engine, std::uint8_t key) {
    const KeyTable& table = ProfileUsesAuxDeviceDialect(Params(engine)) ? DeviceProfileKeyTable() : DefaultKeyTable();
    for (const KeyPair& pair : table) {
        if (pair.key == key) return pair.character;
    }
    return key;
}

void Send(RoadEngine& engine, const std::string& bytes) {
    SendToHost(engine, reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
}

std::string Collected(const AuxState& aux) {
    return std::string(reinterpret_cast<const char*>(aux.ring), static_cast<std::size_t>(aux.ringCount));
}

// Bounded: a reply that never ends keeps its last bytes.
void Collect(AuxState& aux, std::uint8_t byte) {
    if (aux.ringCount == kPinpadRingSize) {
        std::memmove(aux.ring, aux.ring + 1, kPinpadRingSize - 1);
        --aux.ringCount;
    }
    aux.ring[aux.ringCount++] = byte;
}

// ESC s A rest -> ESC s rest; ESC s x A y -> ESC s y GS x ? FS; ESC s x ->
// ESC s GS x. The terminator follows where nothing replaces it.
std::string RebuildDeviceReply(const std::string& body, std::uint8_t terminator) {
    if (body.size() < 2 || static_cast<std::uint8_t>(body[0]) != ESC || body[1] != 's') {
        return body + static_cast<char>(terminator);
    }
    const std::string head = body.substr(0, 2);
    const std::string rest = body.substr(2);
    if (!rest.empty() && rest[0] == 'A') return head + rest.substr(1) + static_cast<char>(terminator);
    const std::size_t a = rest.find('A');
    if (a == std::string::npos) return head + static_cast<char>(GS) + rest + static_cast<char>(terminator);
    return head + rest.substr(a + 1) + static_cast<char>(GS) + rest.substr(0, a) + '?' + static_cast<char>(FS);
}

std::string Framed(std::uint32_t flags, const std::string& bytes, std::uint8_t terminator) {
    if (flags & kAuxFrameStx) return static_cast<char>(STX) + bytes + static_cast<char>(ETX);
    if (flags & kAuxFrame80) return static_cast<char>(kFrame80Start) + bytes + static_cast<char>(terminator) + static_cast<char>(kFrame80End);
    return bytes + static_cast<char>(terminator);
}

void DeviceProfileReply(RoadEngine& engine, std::uint8_t byte) {
    AuxState& aux = engine.aux;
    if (byte != CR && byte != FS && byte != 'p' && byte != 'q') {
        Collect(aux, byte);
        return;
    }
    const std::string reply = RebuildDeviceReply(Collected(aux), byte);
    aux.ringCount = 0;
    Send(engine, reply);
}

void CollectedReply(RoadEngine& engine, std::uint8_t byte) {
    AuxState& aux = engine.aux;
    if (byte != CR && byte != ETX) {
        Collect(aux, byte);
        if (byte == BS || byte == ',') aux.ringCount = 0;
        return;
    }
    const std::string reply = Framed(engine.hostRoad.auxModeFlags, Collected(aux), byte);
    aux.ringCount = 0;
    Send(engine, reply);
}

void EndTransparentAfterEnter(RoadEngine& engine) {
    if ((engine.hostRoad.auxModeFlags & kAuxEndOnCr) || ProfileAsksAuxPermission(Params(engine))) {
        EndAuxTransparent(engine);
    }
}

void CollectToLength(RoadEngine& engine, std::uint8_t character) {
    AuxState& aux = engine.aux;
    if (character == BS) {
        aux.ringCount = 0;
        return;
    }
    const int length = aux.latchedLength > 0 ? aux.latchedLength : kDefaultCollectLength;
    if (character != 't') Collect(aux, character);
    if (character != 't' && aux.ringCount < length) return;
    const std::string reply = Collected(aux) + 't';
    aux.ringCount = 0;
    Send(engine, reply);
    EndAuxTransparent(engine);
}

void CollectToEnter(RoadEngine& engine, std::uint8_t character) {
    AuxState& aux = engine.aux;
    if (character == BS) {
        aux.ringCount = 0;
        return;
    }
    if (character != CR && character != ETX) {
        Collect(aux, character);
        return;
    }
    const std::string bytes = Collected(aux);
    aux.ringCount = 0;
    Send(engine, character == CR ? static_cast<char>(STX) + bytes + static_cast<char>(ETX) : bytes);
    EndTransparentAfterEnter(engine);
}

}  // namespace

void AuxInputHookRoutine(TerminalCore& core, const std::uint8_t* data, int length) {
    RoadEngine& engine = RoadOf(core);
    if (!data || length <= 0) return;
    const std::uint32_t flags = engine.hostRoad.auxModeFlags;
    const bool deviceProfile = ProfileUsesAuxDeviceDialect(Params(engine)) && engine.aux.pendingRoute;
    if (!deviceProfile && !(flags & kAuxCollect) && !(flags & (kAuxFrameStx | kAuxFrame80))) {
        SendToHost(engine, data, length);
        return;
    }
    for (int i = 0; i < length; ++i) {
        if (deviceProfile) {
            DeviceProfileReply(engine, data[i]);
        } else if (flags & kAuxCollect) {
            CollectedReply(engine, data[i]);
        } else {
            const std::string one(1, static_cast<char>(data[i]));
            Send(engine, (flags & kAuxFrameStx) ? static_cast<char>(STX) + one + static_cast<char>(ETX)
                                                : static_cast<char>(kFrame80Start) + one + static_cast<char>(kFrame80End));
        }
    }
}

void PinpadInputHook(TerminalCore& core, const std::uint8_t* data, int length) {
    RoadEngine& engine = RoadOf(core);
    if (!data || length <= 0) return;
    for (int i = 0; i < length; ++i) {
        // Transparent mode may end inside the piece: the rest is not for it.
        if (!(engine.routing.RoutingFlags & kRouteTransparent)) return;
        const std::uint8_t character = TranslateKey(engine, data[i]);
        const std::uint32_t flags = engine.hostRoad.auxModeFlags;
        if (ProfileUsesAuxDeviceDialect(Params(engine)) && (flags & kAuxCollectLength)) {
            CollectToLength(engine, character);
        } else if (flags & kAuxCollect) {
            CollectToEnter(engine, character);
        } else {
            SendToHost(engine, &character, 1);
            if (character == CR || character == ETX) EndTransparentAfterEnter(engine);
        }
    }
}

}  // namespace kelvara::engine
