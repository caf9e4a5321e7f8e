// The IBus backend against the peer of IbusPeer.h, against a socket that
// never answers, and with no daemon at all.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/ime/IbusPeer.h"
#include "platform/Gbk.h"
#include "platform/TestTempFolder.h"
#include "platform/ime/IbusInputMethods.h"

namespace kelvara::platform {
namespace {

using kelvara::testing::IbusPeer;
using kelvara::testing::PeerEngine;

constexpr int kShortStepMilliseconds = 300;

class IbusInputMethodsTest : public ::testing::Test {
protected:
    IbusInputMethodsTest() {
        // No session address file to find: only IBUS_ADDRESS can lead to a daemon.
        ::setenv("XDG_CONFIG_HOME", folder_.Path().c_str(), 1);
        ::unsetenv("IBUS_ADDRESS");
    }
    ~IbusInputMethodsTest() override { ::unsetenv("IBUS_ADDRESS"); }

    void UseAddress(const std::string& address) { ::setenv("IBUS_ADDRESS", address.c_str(), 1); }
    std::string SocketPath() const { return folder_.File("ibus-socket"); }

    kelvara::testing::TempFolder folder_;
};

// The peer's registry (its Engines); by default it keeps no active engines,
// as a stock daemon.
const std::vector<PeerEngine> kEngines = {
    {"xkb:us::eng", "English (US)"},
    {"pinyin", "Intelligent Pinyin"},
    {"chewing", u8"新酷音"},  // the daemon speaks UTF-8
};
const PeerEngine kGermanLayout = {"xkb:de::deu", "German"};

std::vector<std::string> FileNames(const std::vector<InputMethod>& methods) {
    std::vector<std::string> names;
    for (const InputMethod& method : methods) names.push_back(method.fileName);
    return names;
}

TEST_F(IbusInputMethodsTest, ListsTheEnginesWithGbkDescriptions) {
    IbusPeer peer(SocketPath(), kEngines);
    ASSERT_TRUE(peer.Listening());
    UseAddress(peer.Address());
    const std::vector<InputMethod> methods = IbusInputMethods().List();
    ASSERT_EQ(methods.size(), 3u);
    EXPECT_EQ(methods[0].fileName, "xkb:us::eng");
    EXPECT_EQ(methods[1].fileName, "pinyin");
    EXPECT_EQ(methods[1].description, "Intelligent Pinyin");
    EXPECT_EQ(methods[2].description, "新酷音");  // a GBK literal
}

TEST_F(IbusInputMethodsTest, ADaemonWithoutActiveEnginesGivesItsWholeList) {
    IbusPeer peer(SocketPath(), kEngines);
    peer.hasActiveEnginesProperty = false;
    UseAddress(peer.Address());
    EXPECT_EQ(IbusInputMethods().List().size(), 3u);
}

// Which engines the daemon offers, for the list and for the search of an
// activation: those a panel set up when there are any, else every engine
// the daemon knows.
TEST_F(IbusInputMethodsTest, TheOfferedEnginesFollowTheDaemonsShape) {
    std::vector<PeerEngine> registry = kEngines;
    registry.push_back(kGermanLayout);
    struct Case {
        const char* what;
        std::vector<PeerEngine> active;
        bool hasActiveEnginesProperty;
        std::vector<std::string> listed;
        const char* asked;
        std::vector<std::string> switchedTo;  // what the daemon was asked to switch to
    };
    const std::vector<std::string> everyEngine = {"xkb:us::eng", "pinyin", "chewing", "xkb:de::deu"};
    const Case cases[] = {
        {"a stock daemon: ActiveEngines empty, the registry is offered", {}, true, everyEngine, "XKB:DE::DEU",
         {"xkb:de::deu"}},
        {"a daemon without ActiveEngines offers its registry", {}, false, everyEngine, "Chewing", {"chewing"}},
        {"a panel's engines are offered alone", {kEngines[1], kGermanLayout}, true, {"pinyin", "xkb:de::deu"},
         "xkb:de::deu", {"xkb:de::deu"}},
        {"an engine the panel did not set up is not switched to", {kEngines[1]}, true, {"pinyin"}, "chewing", {}},
    };
    int peerNumber = 0;
    for (const Case& c : cases) {
        IbusPeer peer(folder_.File("ibus-socket-" + std::to_string(++peerNumber)), registry);
        peer.activeEngines = c.active;
        peer.hasActiveEnginesProperty = c.hasActiveEnginesProperty;
        UseAddress(peer.Address());
        const InputMethodActivation activation = IbusInputMethods().ListAndActivate(c.asked);
        EXPECT_EQ(FileNames(activation.listed), c.listed) << c.what;
        EXPECT_EQ(activation.switched, !c.switchedTo.empty()) << c.what;
        EXPECT_EQ(peer.EnginesSet(), c.switchedTo) << c.what;
        EXPECT_EQ(FileNames(IbusInputMethods().List()), c.listed) << c.what;
    }
}

TEST_F(IbusInputMethodsTest, EnginesNamedXkbArePlainKeyboardLayouts) {
    IbusPeer peer(SocketPath(), {kEngines[0], kEngines[1], {"xkbish", "not a layout"}, kGermanLayout});
    UseAddress(peer.Address());
    std::vector<bool> layouts;
    for (const InputMethod& method : IbusInputMethods().List()) layouts.push_back(method.keyboardLayout);
    EXPECT_EQ(layouts, (std::vector<bool>{true, false, false, true}));
}

TEST_F(IbusInputMethodsTest, ActivatesTheEngineWhoseNameMatchesWithoutLetterCase) {
    IbusPeer peer(SocketPath(), kEngines);
    UseAddress(peer.Address());
    IbusInputMethods methods;
    EXPECT_TRUE(methods.Activate("PinYin"));
    EXPECT_FALSE(methods.Activate("wubi"));
    EXPECT_EQ(peer.EnginesSet(), std::vector<std::string>{"pinyin"});
}

TEST_F(IbusInputMethodsTest, ARefusedSwitchIsAFailedActivation) {
    IbusPeer peer(SocketPath(), kEngines);
    peer.acceptsSetGlobalEngine = false;
    UseAddress(peer.Address());
    EXPECT_FALSE(IbusInputMethods().Activate("chewing"));
    EXPECT_EQ(peer.EnginesSet(), std::vector<std::string>{"chewing"});
}

TEST_F(IbusInputMethodsTest, NoDaemonListsNothingAndActivatesNothing) {
    IbusInputMethods methods;
    EXPECT_TRUE(methods.List().empty());
    EXPECT_FALSE(methods.Activate("pinyin"));
    UseAddress("unix:path=" + folder_.File("nobody-listens"));
    EXPECT_TRUE(methods.List().empty());
    EXPECT_FALSE(methods.Activate("pinyin"));
}

TEST_F(IbusInputMethodsTest, ADaemonThatNeverAnswersIsGivenUp) {
    // A socket that takes connections into its backlog and never speaks:
    // the greeting waits for an answer that does not come.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = SocketPath();
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    UseAddress("unix:path=" + path);

    IbusInputMethods methods(kShortStepMilliseconds);
    EXPECT_TRUE(methods.List().empty());
    EXPECT_FALSE(methods.Activate("pinyin"));
    ::close(listener);
}

}  // namespace
}  // namespace kelvara::platform
