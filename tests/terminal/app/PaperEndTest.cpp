// The paper-end prompt: it ends by itself when the printer is ready, its
// buttons answer continue and cancel, the quit answer ends it; and while it
// shows, the host's data waits behind the closed gate.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/qt/QtText.h"
#include "terminal/app/PaperEndDialog.h"
#include "terminal/app/PrinterSide.h"
#include "terminal/engine/session/Engine.h"
#include "terminal/engine/session/EngineSession.h"
#include "tests/support/EngineStandIns.h"

namespace kelvara::app {
namespace {

QPushButton* Button(CDlgPaperEnd& dialog, const char* gbkText) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == platform::FromGbk(gbkText)) return button;
    }
    return nullptr;
}

TEST(PaperEndPrompt, AReadyPrinterEndsItWithContinue) {
    CDlgPaperEnd dialog;
    std::deque<int> statuses = {3, 3, 2, 4, 0};
    int reads = 0;
    const int answer = dialog.WaitForAnswer([&] {
        ++reads;
        const int status = statuses.front();
        if (statuses.size() > 1) statuses.pop_front();
        return status;
    });
    EXPECT_EQ(answer, kPaperEndContinue);
    EXPECT_EQ(reads, 5);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.windowTitle(), platform::FromGbk("打印机信息"));
}

TEST(PaperEndPrompt, ButtonsAndTheQuitAnswer) {
    const struct {
        const char* button;  // null: the frame ends it for quitting
        int answer;
    } cases[] = {{"继续", kPaperEndContinue}, {"取消", kPaperEndCancel}, {nullptr, kPaperEndQuit}};
    for (const auto& c : cases) {
        CDlgPaperEnd dialog;
        QTimer::singleShot(30, &dialog, [&] {
            ASSERT_TRUE(dialog.isVisible());
            if (!c.button) {
                dialog.EndForQuit();
                return;
            }
            QPushButton* button = Button(dialog, c.button);
            ASSERT_NE(button, nullptr);
            if (c.answer == kPaperEndContinue) {
                EXPECT_TRUE(button->isDefault());
            }
            button->click();
        });
        EXPECT_EQ(dialog.WaitForAnswer([] { return 3; }), c.answer);  // out of paper all along
    }
}

// The last receive-gate command to the host link's unit ('T' TCP, 'C' COM).
std::vector<std::uint8_t> LastGate(const kelvara::testing::StandInDeviceUnits& units, char unitKind) {
    std::vector<std::uint8_t> gate;
    for (const auto& call : units.calls) {
        if (call.kind == unitKind && call.command == engine::UNIT_GATE) gate = call.data;
    }
    return gate;
}

// Answers every box with No, running `look` first.
class LookingSink : public platform::IMessageSink {
public:
    explicit LookingSink(std::function<void()> look) : look_(std::move(look)) {}
    int Show(std::string_view, std::string_view, unsigned, void*) override {
        look_();
        return platform::kIdNo;
    }

private:
    std::function<void()> look_;
};

// The paper-end prompt and a direct job's "打印是否继续?" run an event loop
// of their own: the host's data waits behind the closed gate of the host
// link until the answer, so that it does not come out in the middle of the
// job that asks.
TEST(PaperEndPrompt, HostDataWaitsWhileItShows) {
    const struct {
        const char* what;
        std::uint8_t communicationMode;
        char unitKind;
        bool continueQuestion;
    } cases[] = {
        {"paper-end prompt, network link", 1, 'T', false},
        {"paper-end prompt, serial link", 0, 'C', false},
        {"continue question, network link", 1, 'T', true},
        {"continue question, serial link", 0, 'C', true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine::Engine engine;
        kelvara::testing::StandInDeviceUnits units;
        engine.host.devices = &units;
        engine::Params(engine).CommunicationMode = c.communicationMode;
        engine::Params(engine).LocalMode = kLinkOnLine;
        PrinterSide side(engine, units);
        std::vector<std::uint8_t> gateWhileAsking;
        auto lookAtTheGate = [&] { gateWhileAsking = LastGate(units, c.unitKind); };
        PrinterSideHooks hooks;
        hooks.waitPaperEnd = [&] {
            lookAtTheGate();
            return static_cast<int>(kPaperEndCancel);
        };
        side.SetHooks(hooks);
        LookingSink sink(lookAtTheGate);
        platform::ScopedMessageSink scoped(&sink);
        if (c.continueQuestion) {
            EXPECT_EQ(side.AskContinueHoldingHostData(), engine::kPrintCancelled) << "the operator said No";
        } else {
            EXPECT_EQ(side.WaitPaperEndDialog(), kPaperEndCancel);
        }
        EXPECT_EQ(gateWhileAsking, std::vector<std::uint8_t>{0}) << "the gate was not closed";
        EXPECT_EQ(LastGate(units, c.unitKind), std::vector<std::uint8_t>{1}) << "the gate opens again after the answer";
    }
}

}  // namespace
}  // namespace kelvara::app
