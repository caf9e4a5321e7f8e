// Where host profiles (SessionParams::UserVersion) and emulation types
// behave differently, named once. Every per-profile or per-type difference
// of the engine asks one of these instead of comparing numbers itself.
#pragma once

#include <cstdint>

#include "sessionobjects/settingdata/SessionParams.h"

namespace kelvara::engine {

// Host profiles with behaviour of their own.
enum HostProfile : std::uint8_t {
    kProfilePrinterSkipsEscW = 1,
    kProfilePrinterNulCommand = 4,
    kProfilePrinterFormFeed = 7,
    kProfileQuitOnHostClose = 3,
    kProfileKeyWords4 = 4,
    kProfileLeadBeforeEsc5 = 5,
    kProfileAnsiConformance = 6,
    kProfileLeadBeforeEsc8 = 8,
    kProfileKeyTables9 = 9,
    kProfileColourBackground11 = 11,
    kProfileColourBackground12 = 12,
    kProfilePrinterCopy = 14,
    kProfileAuxEscape = 15,
    kProfileDoubleByteTrail = 16,
    kProfileAutoReconnect = 18,
    kProfileAuxKeepsScreen = 2,
    kProfileAuxDevicePorts = 11,
    kProfileAuxSpeed12 = 12,
    kProfileAuxPermission = 15,
    kProfileAuxCollectDevice2 = 17,
    kProfilePassbookGlyphs = 6,
    kProfileComReadsAtOnce11 = 11,
    kProfileComReadsAtOnce12 = 12,
};

inline bool IsProfile(const SessionParams& record, HostProfile profile) { return record.UserVersion == profile; }

// --- host profiles ----------------------------------------------------------

// Printer commands in transparent print: ESC w / W SOH is swallowed, ESC ( NUL
// goes to the printer, CR LF FF and the like become one form feed.
inline bool ProfileSwallowsEscWSoh(const SessionParams& r) { return IsProfile(r, kProfilePrinterSkipsEscW); }
inline bool ProfilePrintsEscParenNul(const SessionParams& r) { return IsProfile(r, kProfilePrinterNulCommand); }
inline bool ProfileFoldsFormFeeds(const SessionParams& r) { return IsProfile(r, kProfilePrinterFormFeed); }

// The program ends when the host closes a link that carried data.
inline bool ProfileQuitsOnHostClose(const SessionParams& r) { return IsProfile(r, kProfileQuitOnHostClose); }
// A link the host closed is connected again by itself (twice in a row).
inline bool ProfileReconnectsByItself(const SessionParams& r) { return IsProfile(r, kProfileAutoReconnect); }

// DECSCL 61;2 selects ansi instead of ct100.
inline bool ProfileTakesCt100AsAnsi(const SessionParams& r) { return IsProfile(r, kProfileAnsiConformance); }

// ESC l goes to the aux device; F10 and F11 send nothing.
inline bool ProfileHandsEscLToAux(const SessionParams& r) { return IsProfile(r, kProfileAuxEscape); }
inline bool ProfileSilencesF10F11(const SessionParams& r) { return IsProfile(r, kProfileAuxEscape); }

// The printer-copy profile: screen bytes are copied to the printer while
// print mode is on, a cursor position ends the printer's line, Shift+F12
// toggles print mode, and erasing the display leaves the columns of the
// wide screen past the narrow width alone.
inline bool ProfileCopiesToPrinter(const SessionParams& r) { return IsProfile(r, kProfilePrinterCopy); }
inline bool ProfileTogglesPrintWithShiftF12(const SessionParams& r) { return IsProfile(r, kProfilePrinterCopy); }
inline bool ProfileErasesNarrowWidthOnly(const SessionParams& r) { return IsProfile(r, kProfilePrinterCopy); }

// ESC right after a pending GBK lead 0xBC takes the lead back.
inline bool ProfileEscTakesBackLead(const SessionParams& r) {
    return IsProfile(r, kProfileLeadBeforeEsc5) || IsProfile(r, kProfileLeadBeforeEsc8);
}
// The Esc key sends CSI 23 ~ (F11) instead of ESC.
inline bool ProfileEscKeySendsF11(const SessionParams& r) {
    return ProfileEscTakesBackLead(r) || IsProfile(r, kProfileKeyTables9);
}

// In colour mode, attribute bits 4-6 carry the background colour.
inline bool ProfileColourBackgroundBits(const SessionParams& r) {
    return IsProfile(r, kProfileColourBackground11) || IsProfile(r, kProfileColourBackground12);
}

// A trail half is found by the double-byte bit instead of the trail bit.
inline bool ProfileMarksTrailByDoubleByteBit(const SessionParams& r) {
    return IsProfile(r, kProfileDoubleByteTrail);
}

// --- aux ports and PIN pads --------------------------------------------------

// The aux-device profile: transparent mode always on aux port 1, PIN-pad
// keys through the second key table and collected to a length ended by "t",
// device replies beginning ESC s rebuilt while a route is pending, a device
// selection that marks its route pending, and in the pass-through ESC [ / 1
// dropped and ESC I sent as the byte 0x82.
inline bool ProfileUsesAuxDeviceDialect(const SessionParams& r) { return IsProfile(r, kProfileAuxDevicePorts); }
// The aux permission profile: transparent mode always on aux port 2; a
// device is routed only after the host's aux request (ESC % b, ESC % k),
// before that its route is only marked pending; transparent mode ends after
// every Enter from the PIN pad.
inline bool ProfileAsksAuxPermission(const SessionParams& r) { return IsProfile(r, kProfileAuxPermission); }
// The aux port that transparent mode opens whatever the PIN-pad setting
// says; 0 when the setting decides.
inline int ProfileTransparentAuxPort(const SessionParams& r) {
    if (ProfileUsesAuxDeviceDialect(r)) return 1;
    return ProfileAsksAuxPermission(r) ? 2 : 0;
}
// Transparent mode by host kind leaves screen output on.
inline bool ProfileKeepsScreenInAuxTransparent(const SessionParams& r) { return IsProfile(r, kProfileAuxKeepsScreen); }
// A PIN pad on aux device 2 collects its digits until Enter.
inline bool ProfileCollectsOnAuxDevice2(const SessionParams& r) { return IsProfile(r, kProfileAuxCollectDevice2); }
// The escape speed parameter 3 means 9600 baud instead of 1200.
inline bool ProfileReadsAuxSpeed3As9600(const SessionParams& r) { return IsProfile(r, kProfileAuxSpeed12); }

// The host defines user keys (DCS ... |) by a key-number list of its own
// and onto key words of its own, 0xDE00 upwards.
inline bool ProfileHasOwnUserKeyTables(const SessionParams& r) { return IsProfile(r, kProfileKeyTables9); }
// The first six user keys a host defines all land on the F6 key word.
inline bool ProfileFoldsFirstUserKeysOntoF6(const SessionParams& r) { return IsProfile(r, kProfileKeyWords4); }

// --- printers and serial units ----------------------------------------------

// The passbook screen print first switches the printer to glyph mode (and
// the print switches it off again).
inline bool ProfileSwitchesPassbookToGlyphs(const SessionParams& r) { return IsProfile(r, kProfilePassbookGlyphs); }
// Aux COM units keep the return-at-once read time-outs of the host line
// instead of waiting for a device's answer.
inline bool ProfileKeepsComReadsAtOnce(const SessionParams& r) {
    return IsProfile(r, kProfileComReadsAtOnce11) || IsProfile(r, kProfileComReadsAtOnce12);
}

// --- emulation types --------------------------------------------------------

inline bool IsTvi925(const SessionParams& r) { return r.EmulationType == kEmuTvi925; }
inline bool IsCt100(const SessionParams& r) { return r.EmulationType == kEmuCt100; }
inline bool IsAnsi(const SessionParams& r) { return r.EmulationType == kEmuAnsi; }
inline bool IsXenix(const SessionParams& r) { return r.EmulationType == kEmuXenix; }
inline bool IsVt400(const SessionParams& r) {
    return r.EmulationType == kEmuVt400Bit7 || r.EmulationType == kEmuVt400Bit8;
}
// xenix and ansi wrap their own way, except under the ansi-conformance
// profile.
inline bool WrapsTheXenixAnsiWay(const SessionParams& r) {
    return (IsXenix(r) || IsAnsi(r)) && !IsProfile(r, kProfileAnsiConformance);
}

}  // namespace kelvara::engine
