// The IBus backend against a real ibus-daemon as Debian installs it, on a
// private message bus; the `ibus` tool is the oracle for what the daemon
// has and which engine it switched to.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ime/IbusInputMethods.h"
#include "platform/ime/PrivateIbusDaemon.h"

namespace kelvara::platform {
namespace {

using kelvara::testing::PrivateIbusDaemon;

// An engine the daemon gets from the test's component file, beside those of the system; its name
// and long name are looked up again after listing.
const kelvara::testing::ComponentEngine kTestInputMethod = {"kelvara-test-pinyin", u8"测试拼音"};

// Takes the names by value and returns them sorted, so the comparison does not depend on the order
// in which either side lists the engines.
std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(IbusDaemon, ListsEveryEngineOfAStockDaemon) {
    PrivateIbusDaemon daemon({kTestInputMethod});
    ASSERT_TRUE(daemon.Running()) << daemon.Failure();
    // Sets IBUS_ADDRESS for this process, which must happen before IbusInputMethods lists anything
    // so that it reaches this private daemon.
    daemon.ServeThisProcess();

    const std::vector<InputMethod> methods = IbusInputMethods().List();
    std::vector<std::string> names;
    for (const InputMethod& method : methods) {
        names.push_back(method.fileName);
        // rfind at position 0 is a prefix test: "xkb:de::deu" counts as a layout and "pinyin" does
        // not.
        const bool namedAsLayout = method.fileName.rfind("xkb:", 0) == 0;
        EXPECT_EQ(method.keyboardLayout, namedAsLayout) << method.fileName;
    }
    const std::vector<std::string> expected = daemon.EngineNames();
    // Without this guard, two empty lists would compare equal and the test would pass on a daemon
    // that lists nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Sorted(names), Sorted(expected));

    const auto test = std::find_if(methods.begin(), methods.end(),
                                   [](const InputMethod& m) { return m.fileName == kTestInputMethod.name; });
    ASSERT_NE(test, methods.end());
    // The long name went into the component file as UTF-8 (a u8 literal), but it is expected back
    // equal to a plain literal.
    EXPECT_EQ(test->description, "测试拼音");  // GBK
}

TEST(IbusDaemon, SwitchesToTheEngineNamedWithoutRegardToLetterCase) {
    PrivateIbusDaemon daemon;
    ASSERT_TRUE(daemon.Running()) << daemon.Failure();
    daemon.ServeThisProcess();
    struct Case {
        const char* what;
        const char* name;
        bool switched;
        const char* engine;  // as `ibus engine` tells it afterwards
    };
    // The cases share one daemon and run in order: the third expects the engine the second
    // switched to, because an unknown name leaves it in place.
    const Case cases[] = {
        {"a keyboard layout, in capitals", "XKB:DE::DEU", true, "xkb:de::deu"},
        {"the US layout", "xkb:us::eng", true, "xkb:us::eng"},
        {"a name the daemon does not know changes nothing", "xkb:zz::none", false, "xkb:us::eng"},
    };
    IbusInputMethods methods;
    for (const Case& c : cases) {
        EXPECT_EQ(methods.Activate(c.name), c.switched) << c.what;
        EXPECT_EQ(daemon.GlobalEngine(), c.engine) << c.what;
    }
}

}  // namespace
}  // namespace kelvara::platform
