// Aux ports and PIN pads as the host drives them: escape sequences in the
// host stream, what reaches the COM units, and what the devices' answers
// become on their way to the host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/MessageBox.h"
#include "terminal/engine/road/AuxPorts.h"
#include "terminal/engine/session/EngineSession.h"
#include "terminal/engine/road/HostRoad.h"
#include "EngineFakes.h"
#include "TerminalHarness.h"

namespace kelvara::engine {
namespace {

using testing::EngineFixture;

// A serial session (COM unit 0 is the host line) with aux device 1 on COM
// unit 1 and device 2 on COM unit 2.
class AuxFixture : public ::testing::Test {
protected:
    // sinkScope_ is built from &boxes_, which works because members are initialised in declaration
    // order and boxes_ comes first. Once the engine has started, COM open tracking is switched on
    // with only unit 0 (the host line) counted open. Recorded calls and writes are cleared so each
    // test sees only what it causes itself.
    AuxFixture() : sinkScope_(&boxes_) {
        f.store.stored = testing::SerialRecord();
        f.store.stored.AuxPorts[0].PhysicalCom = 1;
        f.store.stored.AuxPorts[1].PhysicalCom = 2;
        StartEngine(*f.engine);
        f.devices.trackComOpen = true;
        f.devices.comOpen = {0};
        f.devices.calls.clear();
        f.devices.comWrites.clear();
    }

    // Feeds bytes as if they arrived from the host line.
    void Host(const std::string& bytes) {
        ProcessHostBytes(*f.engine, reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
    }
    // Feeds bytes as if they arrived from COM unit `unit`.
    void Device(int unit, const std::string& bytes) {
        OnSerialData(*f.engine, unit, reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
    }
    // Bytes written to unit 0 are what the host receives.
    std::string ToHost() { return f.devices.comWrites[0]; }
    std::string ToUnit(int unit) { return f.devices.comWrites[unit]; }
    // True if any recorded call of kind 'C' names this unit and command, for example UNIT_OPEN or
    // UNIT_CLOSE.
    bool Touched(int unit, int command) const {
        for (const auto& call : f.devices.calls) {
            if (call.kind == 'C' && call.unit == unit && call.command == command) return true;
        }
        return false;
    }

    EngineFixture f;
    platform::RecordingMessageSink boxes_;
    platform::ScopedMessageSink sinkScope_;
};

// In collect mode nothing goes to the host until CR. The collected digits are then framed and the
// CR itself is not forwarded, so "12" followed by "34\r" becomes STX 1234 ETX.
TEST_F(AuxFixture, FourDigitsAndCrInCollectModeWithStxFramingReachTheHostFramed) {
    Host("\x1b[8/M");  // aux control 8: device 1, collect with STX .. ETX framing
    EXPECT_TRUE(Touched(1, UNIT_OPEN));
    EXPECT_EQ(f.engine->hostRoad.routedAuxUnit, 1);
    Device(1, "12");
    EXPECT_EQ(ToHost(), "");
    Device(1, "34\r");
    EXPECT_EQ(ToHost(), "\x02" "1234" "\x03");
}

// Backspace drops the whole collection rather than one key: "99\b12\r" yields 12, not 912.
TEST_F(AuxFixture, BackspaceEmptiesTheCollection) {
    Host("\x1b[8/M");
    Device(1, "99\b12\r");
    EXPECT_EQ(ToHost(), "\x02" "12" "\x03");
}

// 5000 digits and a CR reach the host as kPinpadRingSize digits plus the two framing bytes, so the
// collection is capped at the ring size.
TEST_F(AuxFixture, AnUnendingReplyStaysBounded) {
    Host("\x1b[8/M");
    Device(1, std::string(5000, '7'));
    Device(1, "\r");
    EXPECT_EQ(ToHost().size(), static_cast<std::size_t>(kPinpadRingSize) + 2);
}

// Only the routed unit (1) feeds the collection; a complete reply on unit 2 produces nothing.
TEST_F(AuxFixture, DataFromAPortThatIsNotRoutedIsDropped) {
    Host("\x1b[8/M");
    Device(2, "5\r");
    EXPECT_EQ(ToHost(), "");
}

// Profile 11 collects exactly six keys. The sixth key sends the digits with 't' appended, ends
// transparent mode, closes the port and clears currentAuxPort.
TEST_F(AuxFixture, ProfileElevenCollectsSixKeysAndAppendsT) {
    f.Live().UserVersion = 11;
    Host("\x1b%K");  // transparent by host kind: port 1 duplex, collect to a length
    EXPECT_TRUE(Touched(1, UNIT_OPEN));
    Device(1, "12345");
    EXPECT_EQ(ToHost(), "");
    Device(1, "6");
    EXPECT_EQ(ToHost(), "123456t");
    // Transparent mode has ended: the port is closed.
    EXPECT_TRUE(Touched(1, UNIT_CLOSE));
    EXPECT_EQ(f.engine->hostRoad.currentAuxPort, kNoAuxPort);
}

// With PinpadInterface and PinpadStyle set to 1, entering transparent mode first writes the start
// string to the device. Each key byte is then translated, so four key bytes become four digits and
// 't' becomes CR.
TEST_F(AuxFixture, PinpadKeysAreTranslated) {
    f.Live().PinpadInterface = 1;
    f.Live().PinpadStyle = 1;
    Host("\x1b[?9h");  // transparent mode: device 1 for input, start string ESC I
    EXPECT_EQ(ToUnit(1), "\x1bI");
    Device(1, "PQ_\xb9");
    EXPECT_EQ(ToHost(), "1209");
    Device(1, "t");  // Enter
    EXPECT_EQ(ToHost(), "1209\r");
}

// Keys typed before the host ends transparent mode are discarded, so the next entry forwards only
// its own keys ("RS" gives 34), framed once 't' arrives.
TEST_F(AuxFixture, APinEntryTheHostBrokeOffLeavesNothingForTheNext) {
    f.Live().PinpadInterface = 1;
    f.Live().PinpadStyle = 1;
    Host("\x1b[2=");  // transparent mode, screen on, collect until Enter
    Device(1, "PQ");  // two digits typed
    Host("\x1b[3=");  // the host ends transparent mode
    EXPECT_EQ(ToHost(), "");
    Host("\x1b[2=");
    Device(1, "RSt");
    EXPECT_EQ(ToHost(), "\x02" "34" "\x03");
}

struct SpeedCase {
    const char* what;
    int profile;
    bool locked;
    std::string sequence;
    int speedCode;
};

TEST_F(AuxFixture, SpeedParametersOfTheDeviceSelection) {
    const SpeedCase cases[] = {
        {"parameter 3 is 1200 baud", 0, false, "\x1b!3Y", 1},
        {"host profile 12 reads 3 as 9600", 12, false, "\x1b!3Y", 0},
        {"parameter 11 is 115200", 0, false, "\x1b!11Y", 7},
        {"a locked record keeps its block", 0, true, "\x1b!11Y", 6},
        {"a parameter beyond the table is refused", 0, false, "\x1b!13Y", 6},
        {"the five-parameter form gives 5 as 1200", 0, false, "\x1b!5;0;0;0;0Y", 1},
    };
    // Unit 1's speed code is reset to 6 before each row, so "kept" and "refused" both read as 6.
    // ESC [ < closes the aux port after each row so the next selection starts from none.
    for (const SpeedCase& c : cases) {
        f.Live().UserVersion = static_cast<std::uint8_t>(c.profile);
        f.Live().ComParameterLock = c.locked ? 1 : 0;
        f.Live().ComPorts[1].ComSpeed = 6;
        Host(c.sequence);
        EXPECT_EQ(f.Live().ComPorts[1].ComSpeed, c.speedCode) << c.what;
        Host("\x1b[<");
    }
}

// ESC ! Y / Z selects aux device 1 or 2 by host profile: what is opened and
// what the device's reply becomes on its way to the host.
struct SelectionCase {
    const char* what;
    int profile;
    std::string before;     // host bytes ahead of the selection
    std::string selection;
    int port;               // the device's COM unit
    bool opened;
    std::string reply;      // from the device
    std::string toHost;
};

TEST_F(AuxFixture, DeviceSelectionByHostProfile) {
    const SelectionCase cases[] = {
        {"any profile routes the device and passes its reply on", 0, "", "\x1b!Y", 1, true,
         "\x1bs12A34\r", "\x1bs12A34\r"},
        {"the quit-on-close profile selects as any other", 3, "", "\x1b!Y", 1, true, "\x1bs12A34\r", "\x1bs12A34\r"},
        {"the device profile rebuilds a reply: the part after A in front", 11, "", "\x1b!Y", 1, true,
         "\x1bs12A34\r", "\x1bs34\x1d" "12?\x1c"},
        {"the device profile drops an A that comes first", 11, "", "\x1b!Y", 1, true, "\x1bsA99\r", "\x1bs99\r"},
        {"the device profile puts GS after ESC s when there is no A", 11, "", "\x1b!Y", 1, true, "\x1bs77q",
         "\x1bs\x1d" "77q"},
        {"the permission profile opens nothing before the aux request", 15, "", "\x1b!Y", 1, false, "5\r", ""},
        {"the permission profile routes after ESC % b and the end of its pass-through", 15, "\x1b%b|", "\x1b!Z", 2,
         true, "5\r", "5\r"},
    };
    // Recorded calls and writes are cleared per row so the open check and host bytes belong to
    // that row alone.
    for (const SelectionCase& c : cases) {
        f.Live().UserVersion = static_cast<std::uint8_t>(c.profile);
        f.devices.calls.clear();
        f.devices.comWrites.clear();
        Host(c.before);
        Host(c.selection);
        EXPECT_EQ(Touched(c.port, UNIT_OPEN), c.opened) << c.what;
        Device(c.port, c.reply);
        EXPECT_EQ(ToHost(), c.toHost) << c.what;
        Host("\x1b[<");
        // Every row must end with no current aux port after ESC [ <.
        EXPECT_EQ(f.engine->hostRoad.currentAuxPort, kNoAuxPort) << c.what;
    }
}

// Under profile 15 the speed parameter is applied at once (code 7 on unit 2) but the port is not
// opened. It opens only when CSI 50/h asks for the aux input again, and it becomes the current
// port then.
TEST_F(AuxFixture, APermissionProfileSelectionWaitsForTheAuxInputToBeReopened) {
    f.Live().UserVersion = 15;
    f.Live().ComPorts[2].ComSpeed = 6;
    Host("\x1b!11Z");  // device 2, 115200 baud
    EXPECT_FALSE(Touched(2, UNIT_OPEN));
    EXPECT_EQ(f.Live().ComPorts[2].ComSpeed, 7);  // the line settings are kept for it
    Host("\x1b[50/h");  // re-open the aux input: the last device selected
    EXPECT_TRUE(Touched(2, UNIT_OPEN));
    EXPECT_EQ(f.engine->hostRoad.currentAuxPort, 2);
}

// Aux print control 2 (CSI 2 / z) sends printing to the aux port of the
// printer kind; the print settings it replaced come back at the end of the
// redirected job.
struct RedirectCase {
    const char* what;
    int printerType;
    int printerPort;  // after the redirection
    bool kept;
};

// Each printer type maps to its own aux port. Type 6 maps to none, so PrinterPort stays 0 and
// nothing is kept for a later restore.
TEST_F(AuxFixture, PrintRedirectionKeepsTheFourPrintSettings) {
    const RedirectCase cases[] = {
        {"LQ1600 prints on port 3", 0, 3, true},   {"TH3070 on port 1", 1, 1, true},
        {"OKI5330 on port 2", 2, 2, true},         {"M2024 on port 3", 3, 3, true},
        {"PR40 on port 4", 4, 4, true},            {"PR50 on port 5", 5, 5, true},
        {"a user-defined printer has no aux port", 6, 0, false},
    };
    for (const RedirectCase& c : cases) {
        SessionParams& record = f.Live();
        record.SupportBp8901 = 1;
        record.PrinterPort = 0;
        record.PrinterType = static_cast<std::uint8_t>(c.printerType);
        record.PrinterUseTerminalFonts = 1;
        f.engine->status.PrintMode = 1;
        Host("\x1b[2/z");
        EXPECT_EQ(record.PrinterPort, c.printerPort) << c.what;
        // What the print job changes meanwhile is given back as it was.
        record.PrinterType = 5;
        record.PrinterUseTerminalFonts = 0;
        f.engine->status.PrintMode = 2;
        EXPECT_EQ(RestoreRedirectedPrintSettings(*f.engine), c.kept) << c.what;
        if (!c.kept) continue;
        EXPECT_EQ(record.PrinterPort, 0) << c.what;
        EXPECT_EQ(record.PrinterType, c.printerType) << c.what;
        EXPECT_EQ(record.PrinterUseTerminalFonts, 1) << c.what;
        EXPECT_EQ(f.engine->status.PrintMode, 1) << c.what;
        // A restore empties what was kept, so a second call returns false.
        EXPECT_FALSE(RestoreRedirectedPrintSettings(*f.engine)) << c.what << ": given back once";
    }
}

// With SupportBp8901 at 0, aux print control 2 changes no port and keeps nothing.
TEST_F(AuxFixture, WithoutTheRedirectionOptionNothingIsRedirectedOrKept) {
    f.Live().SupportBp8901 = 0;
    f.Live().PrinterType = 4;
    Host("\x1b[2/z");
    EXPECT_EQ(f.Live().PrinterPort, 0);
    EXPECT_FALSE(RestoreRedirectedPrintSettings(*f.engine));
}

// The second redirection takes its port from the new printer kind (4 for PR40), yet the restore
// brings back the settings from before the first one: port 0 and type 2.
TEST_F(AuxFixture, ASecondRedirectionKeepsTheSettingsOfTheFirst) {
    f.Live().SupportBp8901 = 1;
    f.Live().PrinterType = 2;
    Host("\x1b[2/z");
    EXPECT_EQ(f.Live().PrinterPort, 2);
    Host("\x1b[3/t");  // printer kind PR40
    Host("\x1b[2/z");
    EXPECT_EQ(f.Live().PrinterPort, 4);
    EXPECT_TRUE(RestoreRedirectedPrintSettings(*f.engine));
    EXPECT_EQ(f.Live().PrinterPort, 0);
    EXPECT_EQ(f.Live().PrinterType, 2);
}

// ESC % C changes port, type, fonts and print mode together. The restore puts all four back, with
// PrintMode returning to 0.
TEST_F(AuxFixture, TransparentPrintToThePrinterPortKeepsWhatItChanges) {
    SessionParams& record = f.Live();
    record.SupportBp8901 = 1;
    record.PrinterPort = 0;
    record.PrinterType = 2;
    record.PrinterUseTerminalFonts = 1;
    Host("\x1b%C");
    EXPECT_EQ(record.PrinterPort, 3);
    EXPECT_EQ(record.PrinterType, 5);
    EXPECT_EQ(record.PrinterUseTerminalFonts, 0);
    EXPECT_EQ(f.engine->status.PrintMode, 2);
    EXPECT_TRUE(RestoreRedirectedPrintSettings(*f.engine));
    EXPECT_EQ(record.PrinterPort, 0);
    EXPECT_EQ(record.PrinterType, 2);
    EXPECT_EQ(record.PrinterUseTerminalFonts, 1);
    EXPECT_EQ(f.engine->status.PrintMode, 0);
}

TEST_F(AuxFixture, TheEndOfARedirectedJobGivesThePrintSettingsBack) {
    const struct {
        const char* what;
        std::string end;
    } cases[] = {{"ESC [ z", "\x1b[z"}, {"CSI z", "\x9bz"}, {"ESC % A", "\x1b%A"}};
    for (const auto& c : cases) {
        SessionParams& record = f.Live();
        record.SupportBp8901 = 1;
        record.PrinterPort = 0;
        record.PrinterType = 4;  // PR40: aux port 4
        f.devices.calls.clear();
        f.devices.comWrites.clear();
        Host("\x1b[2/z");
        // ESC { starts the print job; its two bytes must reach unit 4 before the end sequence
        // closes the port and gives back the settings.
        Host("\x1b{ab" + c.end);  // a print job
        EXPECT_EQ(ToUnit(4), "ab") << c.what;
        EXPECT_TRUE(Touched(4, UNIT_CLOSE)) << c.what;
        EXPECT_EQ(record.PrinterPort, 0) << c.what;
        EXPECT_EQ(record.PrinterType, 4) << c.what;
        EXPECT_EQ(f.engine->status.PrintMode, 0) << c.what;
        EXPECT_FALSE(PrintRedirectionActive(*f.engine)) << c.what;
    }
}

// AuxPorts[1] is device 2, and its ExtentPort makes the selection send ESC % B to the device right
// after opening it.
TEST_F(AuxFixture, ExtensionOutletSelectionStringGoesToTheDevice) {
    f.Live().AuxPorts[1].ExtentPort = 2;
    Host("\x1b!Z");  // device 2
    EXPECT_TRUE(Touched(2, UNIT_OPEN));
    EXPECT_EQ(ToUnit(2), "\x1b%B");
}

// In pass-through, host bytes go to unit 1 unchanged, including a CSI sequence the screen would
// otherwise handle. Bytes after ESC [ < are no longer sent there, and routing flag bit 0x0001 is
// set once the port is closed.
TEST_F(AuxFixture, PassThroughSendsHostBytesToThePortUntilItIsClosed) {
    Host("\x1b%B");  // port 1 duplex
    Host("abc\x1b[xdef");
    EXPECT_EQ(ToUnit(1), "abc\x1b[xdef");
    Host("\x1b[<after");
    EXPECT_TRUE(Touched(1, UNIT_CLOSE));
    EXPECT_EQ(ToUnit(1), "abc\x1b[xdef");
    EXPECT_EQ(f.engine->routing.RoutingFlags & 0x0001, 0x0001u);
}

// A parameter run of 100 separators is forwarded as one piece, and a close sequence carrying
// parameters is still recognised as a close.
TEST_F(AuxFixture, ALongParameterRunIsPassedOnWhole) {
    Host("\x1b%B");
    const std::string run = "\x1b[%2" + std::string(100, ';') + "x";
    Host(run);
    EXPECT_EQ(ToUnit(1), run);
    Host("\x1b[%2;0;2L");  // a close with parameters
    EXPECT_TRUE(Touched(1, UNIT_CLOSE));
}

// Even with device 1 mapped to COM 0, aux selection, speed and control sequences leave the host
// line's settings byte for byte as they were. They never open or close unit 0 and send nothing to
// it.
TEST_F(AuxFixture, NoAuxOperationTouchesTheSerialHostLine) {
    Host("\x1b[<");  // no port open: nothing to close
    EXPECT_FALSE(Touched(0, UNIT_CLOSE));
    f.Live().AuxPorts[0].PhysicalCom = 0;  // device 1 on the host line's port
    const ComPortBlock hostLine = f.Live().ComPorts[0];
    Host("\x1b!11;1;1;1Y");
    Host("\x1b[1;10;1;1;1/M");
    EXPECT_EQ(std::memcmp(&f.Live().ComPorts[0], &hostLine, sizeof hostLine), 0);  // its line settings stay
    Host("\x1b!Y");
    Host("\x1b[0>");
    EXPECT_FALSE(Touched(0, UNIT_OPEN));
    EXPECT_FALSE(Touched(0, UNIT_CLOSE));
    EXPECT_EQ(ToHost(), "");
    EXPECT_EQ(f.engine->hostRoad.currentAuxPort, kNoAuxPort);
}

// Setting comAnswer to 0 makes every open fail. Each row clears the screen first, and ends with
// ?9l so transparent mode from the last row is off.
TEST_F(AuxFixture, APortThatCannotBeOpenedLeavesTheHostBytesOnTheScreen) {
    const struct {
        const char* what;
        std::string open;
    } cases[] = {
        {"ESC % B: port 1 duplex", "\x1b%B"},
        {"CSI 2 ; 1 % L: port 1 duplex", "\x1b[2;1%L"},
        {"ESC ! Y: device 1 for its input", "\x1b!Y"},
        {"CSI ? 9 h: transparent mode on device 1", "\x1b[?9h"},
    };
    f.Live().PinpadInterface = 1;
    f.devices.comAnswer = 0;  // no COM unit opens
    for (const auto& c : cases) {
        Host("\x1b[H\x1b[2J");
        Host(c.open);
        Host("abc");
        EXPECT_EQ(testing::RowText(*f.engine, 1), "abc") << c.what;
        EXPECT_EQ(ToUnit(1), "") << c.what;
        EXPECT_EQ(f.engine->hostRoad.currentAuxPort, kNoAuxPort) << c.what;
        // None of the routing flag bits in 0x0FFC may stay set after an open that failed.
        EXPECT_EQ(f.engine->routing.RoutingFlags & 0x0FFC, 0u) << c.what;
        Host("\x1b[?9l");
    }
}

// A physical COM number of 6 or more makes PortOfAuxDevice return 0 and show exactly one message
// box with the mapping error text.
TEST_F(AuxFixture, AMappingOfSixOrMoreSaysSo) {
    f.Live().AuxPorts[0].PhysicalCom = 6;
    EXPECT_EQ(PortOfAuxDevice(*f.engine, 1), 0);
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, "辅口映射的值不正确，无法找到对应的串口。");
}

TEST_F(AuxFixture, ThePrintersPortBecomesTheRouteOfThePrintersBytes) {
    const struct {
        const char* what;
        std::uint8_t printerPort;
        bool selected;
    } cases[] = {
        {"an aux port is opened and routed", 3, true},
        {"the host line is no printer's port", 0, false},
        {"a port past the sixth", 6, false},
    };
    // Each row closes the aux port at its end, so the next SelectPrinterPort starts with no route.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        f.Live().PrinterPort = c.printerPort;
        f.printer.handed.clear();
        f.devices.comWrites.clear();
        EXPECT_EQ(SelectPrinterPort(*f.engine), c.selected);
        EXPECT_EQ(Touched(c.printerPort, UNIT_OPEN), c.selected);
        const std::uint8_t bytes[] = {'p', 'r', 'n'};
        AppendAuxOutput(*f.engine, bytes, 3);
        FlushAuxOutput(*f.engine);
        EXPECT_EQ(ToUnit(c.printerPort), c.selected ? "prn" : "");
        // When no aux port is selected, the appended bytes are handed to the parallel printer
        // instead.
        EXPECT_EQ(f.printer.handed.empty(), c.selected) << "what is not routed is the parallel printer's";
        CloseAuxPort(*f.engine);
    }
    // Selected again while it is the route: not opened a second time.
    f.Live().PrinterPort = 3;
    ASSERT_TRUE(SelectPrinterPort(*f.engine));
    f.devices.calls.clear();
    EXPECT_TRUE(SelectPrinterPort(*f.engine));
    EXPECT_FALSE(Touched(3, UNIT_OPEN));
}

}  // namespace
}  // namespace kelvara::engine
