// The whole program on a local session: start-up, the real engine behind
// the frame, keys typed into the view echoed on the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "platform/InstanceLock.h"
#include "platform/MessageBox.h"
#include "platform/qt/QtUiBridge.h"
#include "platform/UiBridge.h"
#include "terminal/app/KelvEngine.h"
#include "terminal/app/MainFrame.h"
#include "terminal/app/Startup.h"
#include "terminal/engine/Engine.h"
#include "terminal/engine/Screen.h"
#include "SessionFolder.h"

namespace kelvara::app {
namespace {

std::string RowText(engine::Engine& engine, int row, int columns) {
    std::string text;
    for (int column = 1; column <= columns; ++column) text += static_cast<char>(engine::CellAt(engine, row, column)->code & 0xFF);
    return text;
}

TEST(LocalSession, TypedKeysEchoOnTheScreenAndShowInTheView) {
    testing::SessionFolder folder;
    folder.AddSession("qz0000010c", "Local", [](SessionParams& p) {
        p.LocalMode = kLinkLocal;
        p.ColorMode = 1;
        p.ForegroundColor = 0xC0C0C0;
    });
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scoped(&sink);
    platform::InstanceLock lock;
    const StartupResult startup = RunStartup("qz0000010c", lock);
    ASSERT_EQ(startup.outcome, StartupOutcome::kRun);

    KelvEngine engine;
    CMainFrame::Options options;
    options.taskName = startup.taskName;
    auto* frame = new CMainFrame(&engine, options);
    platform::QtUiBridge bridge(frame);
    platform::SetUiBridge(&bridge);
    engine.Wire(frame->View(), [] {}, [] {});
    ASSERT_TRUE(frame->Create());
    frame->resize(900, 700);
    frame->show();
    QApplication::processEvents();

    QTest::keyClicks(frame->View(), "hi");
    EXPECT_EQ(RowText(engine.Engine(), 1, 2), "hi");
    // Once the events are handled the caret stands behind the text.
    QTest::qWait(50);
    const ScreenMetrics& metrics = frame->View()->Renderer().Metrics();
    EXPECT_EQ(frame->View()->CaretRect().topLeft().x(), metrics.CellX(3));
    // Enter is a carriage return: the next text starts the row again.
    QTest::keyClick(frame->View(), Qt::Key_Return);
    QTest::keyClicks(frame->View(), "ok");
    QApplication::processEvents();
    EXPECT_EQ(RowText(engine.Engine(), 1, 2), "ok");
    // The characters reached the view's pixels in the foreground colour.
    const QImage image = frame->View()->grab().toImage();
    const ScreenMetrics& m = frame->View()->Renderer().Metrics();
    int lit = 0;
    for (int y = m.CellY(1); y < m.CellY(1) + m.cellHeight; ++y)
        for (int x = m.CellX(1); x < m.CellX(3); ++x) lit += image.pixelColor(x, y) != QColor(Qt::black);
    EXPECT_GT(lit, 10);
    EXPECT_EQ(frame->PaneText(7), QString("Local"));

    delete frame;
    bridge.Close();
    engine.Shutdown();
    platform::SetUiBridge(nullptr);
}

// A selection over a whole 132-column page comes back whole: the copy
// buffer holds every cell, the last one included.
TEST(LocalSession, CopyTakesAWhole132ColumnPage) {
    KelvEngine engine;
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= engine::kMaxColumns; ++column) {
            engine::CellAt(engine.Engine(), row, column)->code = static_cast<std::uint16_t>('a' + row % 26);
        }
    }
    engine::CellAt(engine.Engine(), 25, engine::kMaxColumns)->code = 'Z';
    const std::string copied = engine.CopySelectionText(1, 1, 25, engine::kMaxColumns);
    ASSERT_EQ(copied.size(), static_cast<std::size_t>(25 * engine::kMaxColumns));
    EXPECT_EQ(copied.front(), 'b');
    EXPECT_EQ(copied.back(), 'Z');
}

}  // namespace
}  // namespace kelvara::app
