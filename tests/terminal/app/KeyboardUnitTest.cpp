/*
 * Exercises the keyboard unit's commands and its input-method switching, first with no
 * input-method service at all and then with a fake service installed for the length of a
 * ScopedInputMethods guard. Activation searches the fake's method list from its last entry,
 * ignoring case, and prints each IME it walks past. The last test runs the whole path: it writes a
 * temporary data folder holding a global config and an IME letter table, loads it, feeds ESC ^
 * host bytes to a real engine wired to a KeyboardUnit, and checks what the fake saw.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sessionobjects/settingdata/GlobalConfig.h"
#include "support/FakeInputMethods.h"
#include "terminal/app/KeyboardUnit.h"
#include "terminal/engine/session/Engine.h"
#include "terminal/engine/session/ImeSelection.h"
#include "terminal/engine/core/Parser.h"

namespace kelvara::app {
namespace {

// on has bit 0 set and off has it clear, so only command 3 changes the requested num lock; command
// 1 leaves it as it was, and a null argument is still answered with 1.
TEST(KeyboardUnit, Command3SetsNumLockFromBit0AndOthersDoNothing) {
    int on = 3, off = 2;
    EXPECT_EQ(KeyboardUnitCommand(3, &on), 1);
    EXPECT_TRUE(RequestedNumLock());
    EXPECT_EQ(KeyboardUnitCommand(1, &off), 1);
    EXPECT_TRUE(RequestedNumLock());
    EXPECT_EQ(KeyboardUnitCommand(3, &off), 1);
    EXPECT_FALSE(RequestedNumLock());
    EXPECT_EQ(KeyboardUnitCommand(3, nullptr), 1);
}

TEST(KeyboardUnit, WithoutAnInputMethodServiceNothingSwitches) {
    EXPECT_EQ(ActivateImeByFileName("PINTLGNT.IME"), -1);
    EXPECT_EQ(ActivateUsKeyboardLayout(), -1);
}

// Two entries match PINYIN ignoring case; the expected activation of "PinYin", the later one,
// shows that the search starts from the end.
TEST(KeyboardUnit, InputMethodsAreMatchedFromTheLastIgnoringCase) {
    kelvara::testing::FakeInputMethods methods;
    kelvara::testing::ScopedInputMethods scoped(&methods);
    methods.methods = {{"pinyin", "first"}, {"xkb:us::eng", "US"}, {"PinYin", "second"}, {"anthy", "other"}};
    EXPECT_EQ(ActivateImeByFileName("PINYIN"), 0);
    EXPECT_EQ(methods.activated, std::vector<std::string>{"PinYin"});
    EXPECT_EQ(ActivateImeByFileName("missing.ime"), -1);
    // A method is found here but the fake refuses the switch, and that refusal is also reported as
    // -1.
    methods.switchSucceeds = false;
    EXPECT_EQ(ActivateImeByFileName("anthy"), -1);
    methods.switchSucceeds = true;
    EXPECT_EQ(ActivateUsKeyboardLayout(), 0);
    EXPECT_EQ(methods.activated.back(), "xkb:us::eng");
}

// An activation asks the input-method service once: the listing it searches
// also gives the lines naming the methods walked.
TEST(KeyboardUnit, AnActivationAsksTheServiceOnce) {
    kelvara::testing::FakeInputMethods methods;
    kelvara::testing::ScopedInputMethods scoped(&methods);
    // The fourth field marks a keyboard layout, per the third case below; the entry with an empty
    // name is never reported as an IME.
    methods.methods = {{"pinyin", "first"},
                       {"", "plain layout"},
                       {"PinYin", "second"},
                       {"xkb:de::deu", "German", true},
                       {"anthy", "other"}};
    struct Case {
        const char* what;
        const char* name;
        int result;
        std::string printed;
    };
    // For "wubi", the printed lines show the walk from the end: the layout entry and the
    // empty-named entry are passed without a line.
    const Case cases[] = {
        {"a match walks from the last to it", "PINYIN", 0, "Found the IME anthy\nFound the IME PinYin\n"},
        {"no match walks the whole list", "wubi", -1,
         "Found the IME anthy\nFound the IME PinYin\nFound the IME pinyin\n"},
        {"a keyboard layout is taken by its name but is no IME to report", "XKB:DE::DEU", 0,
         "Found the IME anthy\n"},
    };
    for (const Case& c : cases) {
        // Counters are reset for each case so that the sum proves exactly one service call per
        // activation, whether a listing or a switch.
        methods.listCalls = methods.activationCalls = 0;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(ActivateImeByFileName(c.name), c.result) << c.what;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed) << c.what;
        EXPECT_EQ(methods.listCalls + methods.activationCalls, 1) << c.what;
    }
}

// The engine's ESC ^ through this keyboard unit to the platform's input
// methods: the fake, or no service at all.
TEST(KeyboardUnit, HostSelectionReachesTheInputMethods) {
    // mkdtemp replaces the X's in place, so the pattern must be a writable array, not a string
    // literal.
    char pattern[] = "/tmp/kelv-keyboard-test-XXXXXX";
    const std::string root = mkdtemp(pattern);
    setenv("KELVARA_DATA_DIR", (root + "/data").c_str(), 1);
    // IME_FILE points the global config at the letter table written in the same folder.
    std::ofstream(root + "/tglobal.conf") << "IME_FILE=" << root << "/IMEs.conf\n";
    std::ofstream(root + "/IMEs.conf") << "# Pimla's block\ndefault : C\nC : PinYin\nD : missing\n";
    ASSERT_EQ(LoadGlobalConfigFrom(root), 0);
    auto engine = std::make_unique<engine::Engine>();
    KeyboardUnit keyboard;
    engine->host.keyboard = &keyboard;

    // No fake is installed yet, so even the table's default letter cannot be activated.
    EXPECT_EQ(engine::SelectDefaultIme(*engine), engine::kImeNotActivated) << "no input-method service";
    {
        kelvara::testing::FakeInputMethods methods;
        kelvara::testing::ScopedInputMethods scoped(&methods);
        methods.methods = {{"xkb:us::eng", "US"}, {"pinyin", "Pinyin"}};
        // The recorded activations come in order, pinyin then the US layout; D names a method that
        // is not in the list and adds none.
        const std::string hostBytes = "\x1b^1\x1b^0\x1b^D";
        engine::FeedHostBytes(*engine, reinterpret_cast<const std::uint8_t*>(hostBytes.data()),
                              static_cast<int>(hostBytes.size()));
        EXPECT_EQ(methods.activated, (std::vector<std::string>{"pinyin", "xkb:us::eng"}));
        EXPECT_EQ(engine::SelectImeByLetter(*engine, 'D'), engine::kImeNotActivated);
    }
    // Undoes the loaded paths and the environment variable so that later tests do not read this
    // temporary folder, which is then removed.
    ResetConfiguredPaths();
    unsetenv("KELVARA_DATA_DIR");
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace kelvara::app
