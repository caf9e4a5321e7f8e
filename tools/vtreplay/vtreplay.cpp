// vtreplay: feeds a recorded host stream to a fresh engine and prints the
// screen, for checking the engine against other terminals.
//
//   vtreplay [--set "Item Name=value"]... [--at OFFSET]... [--replies] [--attrs] FILE
//
// The engine starts from the default record with each --set applied by the
// catalogue's item name. A host parameter set in the stream is kept for the
// rest of the run as the session file would keep it: the live record
// follows it, and a later query dumps what was set. At the end, and at each
// --at offset (before the byte at that offset), one block is printed: every
// row of the current page as UTF-8 text (trailing blanks cut), with --attrs
// each row's attribute words in hex, then "cursor ROW COL". --replies
// prints each reply to the host as it happens: "reply" and its bytes in
// hex. FILE "-" is stdin.
// Exit 0; a bad option, an unreadable file or one larger than the engine
// takes (2 GiB - 1) gives a message and exit 2.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Gbk.h"
#include "sessionobjects/settingdata/RecordDefaults.h"
#include "sessionobjects/settingdata/SessionFileFormat.h"
#include "sessionobjects/settingdata/SessionParams.h"
#include "sessionobjects/settingdata/SettingConstants.h"
#include "terminal/engine/session/Engine.h"
#include "terminal/engine/road/RoadPorts.h"
#include "terminal/engine/session/EngineSession.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/session/MemorySessionStore.h"
#include "terminal/engine/core/Screen.h"
#include "tests/support/EngineStandIns.h"

namespace {

using namespace kelvara::engine;

constexpr int kExitBadUse = 2;

struct Options {
    std::vector<std::string> sets;
    std::vector<long long> offsets;
    bool replies = false;
    bool attributes = false;
    std::string file;
};

[[noreturn]] void Fail(const std::string& message) {
    std::cerr << "vtreplay: " << message << "\n"
              << "usage: vtreplay [--set \"Item Name=value\"]... [--at OFFSET]... [--replies] [--attrs] FILE\n";
    std::exit(kExitBadUse);
}

long long ParseOffset(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18) {
        Fail("bad offset \"" + text + "\"");
    }
    return std::stoll(text);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    bool haveFile = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--set" || arg == "--at") {
            if (i + 1 >= argc) Fail(arg + " needs a value");
            const std::string value = argv[++i];
            if (arg == "--set") {
                options.sets.push_back(value);
            } else {
                options.offsets.push_back(ParseOffset(value));
            }
        } else if (arg == "--replies") {
            options.replies = true;
        } else if (arg == "--attrs") {
            options.attributes = true;
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            Fail("unknown option " + arg);
        } else {
            if (haveFile) Fail("only one FILE may be given");
            options.file = arg;
            haveFile = true;
        }
    }
    if (!haveFile) Fail("no FILE given");
    std::sort(options.offsets.begin(), options.offsets.end());
    return options;
}

// "Item Name=value" by the catalogue's item name; values as a session file
// writes them (texts quoted or bare), given in UTF-8 and stored as GBK.
void ApplySetting(SessionParams& record, const std::string& setting) {
    const std::size_t equals = setting.find('=');
    if (equals == std::string::npos || equals == 0) Fail("--set needs \"Item Name=value\", got \"" + setting + "\"");
    const std::string name = setting.substr(0, equals);
    bool converted = true;
    const std::string value = kelvara::platform::Utf8ToGbk(setting.substr(equals + 1), &converted);
    if (!converted) Fail("the value of \"" + name + "\" has no GBK form");
    static const Tessaro::CSettingConstants catalogue;
    const Tessaro::CParamInfo& entry = catalogue.FindParam(kelvara::platform::Utf8ToGbk(name));
    if (entry.IsEmpty()) Fail("no item \"" + name + "\" in the catalogue");
    // Values take the session file's form; a text may also be given bare.
    std::string stored = value;
    const bool quoted = stored.size() >= 2 && stored.front() == '"' && stored.back() == '"';
    if (entry.m_kind == Tessaro::PARAM_TEXT && !quoted) stored = "\"" + stored + "\"";
    if (!Tessaro::ReadParamValue(entry, reinterpret_cast<std::uint8_t*>(&record), sizeof(record), stored)) {
        Fail("value \"" + setting.substr(equals + 1) + "\" refused for \"" + name + "\"");
    }
}

// The engine takes a stream's length as an int: a longer input is refused.
constexpr std::size_t kLargestInput = static_cast<std::size_t>(std::numeric_limits<int>::max());

std::string TooLarge(const std::string& file) {
    return "\"" + file + "\" is larger than " + std::to_string(kLargestInput) + " bytes";
}

// A stream that cannot tell its size (standard input, a pipe) in pieces,
// refused once it outgrows what the engine takes.
std::string ReadInPieces(std::istream& in, const std::string& name) {
    std::string bytes;
    std::vector<char> piece(1 << 16);
    while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got > kLargestInput - bytes.size()) Fail(TooLarge(name));
        bytes.append(piece.data(), got);
    }
    if (in.bad()) Fail("cannot read \"" + name + "\"");
    return bytes;
}

// A file in one read of its size; a pipe named as a file in pieces.
std::string ReadInput(const std::string& file) {
    if (file == "-") return ReadInPieces(std::cin, file);
    std::ifstream in(file, std::ios::binary);
    if (!in) Fail("cannot read \"" + file + "\"");
    const std::streamoff size = in.seekg(0, std::ios::end) ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0) {  // a pipe: nothing has been read yet
        in.clear();
        return ReadInPieces(in, file);
    }
    if (static_cast<unsigned long long>(size) > kLargestInput) Fail(TooLarge(file));
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) Fail("cannot read \"" + file + "\"");
    return bytes;
}

void PrintReply(const std::uint8_t* bytes, int length) {
    std::string line = "reply";
    char hex[4];
    for (int i = 0; i < length; ++i) {
        std::snprintf(hex, sizeof(hex), " %02x", bytes[i]);
        line += hex;
    }
    std::cout << line << "\n";
}

// One row as GBK bytes: pairs as their two bytes, orphan halves and
// controls as blanks; a double-width row holds half the columns.
std::string RowText(Engine& engine, int row) {
    const ScreenRow& record = RowRecord(engine.screen, row);
    int columns = engine.screen.columnCount;
    if (record.lineAttributes & kLineDoubleWidth) columns /= 2;
    std::string text;
    for (int c = 0; c < columns; ++c) {
        const ScreenCell& cell = record.cells[c];
        const bool half = cell.attribute & kCellDoubleByte;
        const bool lead = half && !(cell.attribute & kCellTrailHalf);
        if (lead && c + 1 < columns && (record.cells[c + 1].attribute & kCellTrailHalf) &&
            record.cells[c + 1].code == cell.code) {
            text += static_cast<char>(cell.code >> 8);
            text += static_cast<char>(cell.code & 0xFF);
            ++c;
            continue;
        }
        const std::uint8_t byte = static_cast<std::uint8_t>(cell.code & 0xFF);
        text += (half || byte < 0x20 || byte >= 0x7F) ? ' ' : static_cast<char>(byte);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

void PrintBlock(Engine& engine, bool attributes) {
    const int rows = engine.screen.rowCount;
    for (int row = 1; row <= rows; ++row) std::cout << kelvara::platform::GbkToUtf8(RowText(engine, row)) << "\n";
    if (attributes) {
        char word[8];
        for (int row = 1; row <= rows; ++row) {
            const ScreenCell* cells = RowRecord(engine.screen, row).cells;
            std::string line;
            for (int c = 0; c < engine.screen.columnCount; ++c) {
                std::snprintf(word, sizeof(word), c == 0 ? "%04x" : " %04x", cells[c].attribute);
                line += word;
            }
            std::cout << line << "\n";
        }
    }
    std::cout << "cursor " << static_cast<int>(engine.screen.cursor.row) << " "
              << static_cast<int>(engine.screen.cursor.column) << "\n";
}

// Every input fits an int (ReadInput refuses longer ones). `route` is the
// host line the stream came in on.
void Feed(Engine& engine, HostRoute route, const std::string& bytes, std::size_t from, std::size_t to) {
    if (to > from) {
        ProcessHostBytes(engine, reinterpret_cast<const std::uint8_t*>(bytes.data()) + from, static_cast<int>(to - from),
                         route);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    // A replay never waits: the pauses the engine takes (auto-login, the
    // passbook's status polls, a busy printer) pass on a clock of its own.
    kelvara::platform::ManualClock clock;
    kelvara::platform::SetClock(&clock);
    SessionParams record{};
    SetSessionRecordDefaults(&record);
    for (const std::string& setting : options.sets) ApplySetting(record, setting);
    const std::string input = ReadInput(options.file);

    // What the replayed terminal finds around it: the tests' stand-ins,
    // keeping nothing. The recorded stream is the plain host data, fed to
    // the parser as it is, as received from the host line the record starts
    // with: the network link, or on a serial session COM unit 0. A reply
    // leaves through the link, and a set's answer on the line the stream
    // came in on. Every port opens and takes every byte, and the printer is
    // always ready.
    bool printReplies = false;  // off during the start
    auto printReply = [&printReplies](const std::uint8_t* bytes, int length) {
        if (printReplies) PrintReply(bytes, length);
    };
    kelvara::testing::RecordingNetworkLink link;
    link.keepRecords = false;
    link.onSend = printReply;
    kelvara::testing::StandInDeviceUnits devices;
    devices.keepRecords = false;
    devices.onComWrite = [&printReply](int unit, const std::uint8_t* bytes, int length) {
        constexpr int kHostLine = 0;
        if (unit == kHostLine && bytes != nullptr && length > 0) printReply(bytes, length);
    };
    auto engine = std::make_unique<Engine>();
    // The session file of the run: what a host sets through the parameter
    // protocol is kept for the rest of the run, so a later query dumps it.
    MemorySessionStore session(*engine, record);
    engine->host.network = &link;
    engine->host.devices = &devices;
    engine->host.session = &session;
    StartEngine(*engine);
    printReplies = options.replies;
    const HostRoute hostLine = record.CommunicationMode == 1 ? HostRoute::kNetwork : HostRoute::kSerial;

    std::size_t fed = 0;
    for (long long offset : options.offsets) {
        if (offset > static_cast<long long>(input.size())) {
            std::cerr << "vtreplay: offset " << offset << " is past the end (" << input.size() << " bytes)\n";
            continue;
        }
        Feed(*engine, hostLine, input, fed, static_cast<std::size_t>(offset));
        fed = std::max(fed, static_cast<std::size_t>(offset));
        PrintBlock(*engine, options.attributes);
    }
    Feed(*engine, hostLine, input, fed, input.size());
    PrintBlock(*engine, options.attributes);
    std::cout.flush();
    kelvara::platform::SetClock(nullptr);
    return 0;
}
