// The paper-end prompt: it ends by itself when the printer is ready, its
// buttons answer continue and cancel, the quit answer ends it; and while it
// shows, the host's data waits behind the closed gate.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <deque>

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

TEST(PaperEndPrompt, HostDataWaitsWhileItShows) {
    engine::Engine engine;
    kelvara::testing::StandInDeviceUnits units;
    engine.host.devices = &units;
    engine::Params(engine).CommunicationMode = 1;
    engine::Params(engine).LocalMode = kLinkOnLine;
    PrinterSide side(engine, units);
    std::vector<std::uint8_t> gateDuringPrompt;
    PrinterSideHooks hooks;
    hooks.waitPaperEnd = [&] {
        for (const auto& call : units.calls) {
            if (call.kind == 'T' && call.command == engine::UNIT_GATE) gateDuringPrompt = call.data;
        }
        return kPaperEndCancel;
    };
    side.SetHooks(hooks);
    EXPECT_EQ(side.WaitPaperEndDialog(), kPaperEndCancel);
    EXPECT_EQ(gateDuringPrompt, std::vector<std::uint8_t>{0}) << "the gate was not closed";
    ASSERT_FALSE(units.calls.empty());
    EXPECT_EQ(units.calls.back().data, std::vector<std::uint8_t>{1}) << "the gate opens again after the prompt";
}

}  // namespace
}  // namespace kelvara::app
