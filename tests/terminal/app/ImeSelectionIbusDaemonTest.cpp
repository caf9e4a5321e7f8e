// The host's ESC ^ through the terminal's engine and its keyboard unit to a
// real ibus-daemon as Debian installs it (keyboard layouts only, no active
// engines), on a private message bus, with the IBus backend installed as
// kelv installs it; `ibus engine` tells where the daemon switched.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/TestTempFolder.h"
#include "platform/ime/IbusInputMethods.h"
#include "platform/ime/PrivateIbusDaemon.h"
#include "sessionobjects/settingdata/GlobalConfig.h"
#include "support/FakeInputMethods.h"
#include "terminal/app/KelvEngine.h"

namespace kelvara::app {
namespace {

// An IME list as an administrator writes it from Pimla's block, named by
// "tglobal.conf" of a program folder of the test's.
class ImeListFolder {
public:
    explicit ImeListFolder(const std::string& list) {
        ::setenv("KELVARA_DATA_DIR", folder_.File("data").c_str(), 1);
        std::ofstream(folder_.File("tglobal.conf")) << "IME_FILE=" << folder_.File("IMEs.conf") << "\n";
        std::ofstream(folder_.File("IMEs.conf")) << list;
        loaded_ = LoadGlobalConfigFrom(folder_.Path()) == 0;
    }
    ~ImeListFolder() {
        ResetConfiguredPaths();
        ::unsetenv("KELVARA_DATA_DIR");
    }
    ImeListFolder(const ImeListFolder&) = delete;
    ImeListFolder& operator=(const ImeListFolder&) = delete;

    bool Loaded() const { return loaded_; }

private:
    kelvara::testing::TempFolder folder_;
    bool loaded_ = false;
};

TEST(ImeSelectionWithIbusDaemon, HostSequencesSwitchTheDaemonsEngine) {
    kelvara::testing::PrivateIbusDaemon daemon;
    ASSERT_TRUE(daemon.Running()) << daemon.Failure();
    daemon.ServeThisProcess();
    platform::IbusInputMethods ibus;
    kelvara::testing::ScopedInputMethods installed(&ibus);
    ImeListFolder list(
        "default : C\r\n"
        "B : xkb:de::deu\r\n"
        "C : XKB:FR::FRA\r\n"
        "E : no-such-engine\r\n"
        "#-- the lister's block would follow\r\n");
    ASSERT_TRUE(list.Loaded());
    KelvEngine terminal;

    struct Case {
        const char* what;
        std::string hostBytes;
        const char* engine;  // as `ibus engine` tells it afterwards
    };
    // In order: each case starts where the one before left the daemon.
    const Case cases[] = {
        {"B names a keyboard layout", "\x1b^B", "xkb:de::deu"},
        {"0 is the US layout", "\x1b^0", "xkb:us::eng"},
        {"1 takes the default letter, whatever the letter case of its name", "\x1b^1", "xkb:fr::fra"},
        {"A is the US layout as well", "\x1b^A", "xkb:us::eng"},
        {"2 takes the current letter again", "\x1b^2", "xkb:fr::fra"},
        {"a name the daemon lacks changes nothing", "\x1b^E", "xkb:fr::fra"},
        {"a letter without an entry changes nothing", "\x1b^D", "xkb:fr::fra"},
    };
    // The walk over the daemon's engines names no IME: it has keyboard
    // layouts only, some nine hundred of them.
    ::testing::internal::CaptureStdout();
    for (const Case& c : cases) {
        terminal.SerialData(0, reinterpret_cast<const std::uint8_t*>(c.hostBytes.data()),
                            static_cast<int>(c.hostBytes.size()));
        EXPECT_EQ(daemon.GlobalEngine(), c.engine) << c.what;
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace kelvara::app
