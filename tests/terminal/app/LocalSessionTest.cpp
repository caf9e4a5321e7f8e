// The whole program on a local session: start-up, the real engine behind
// the frame, keys typed into the view echoed on the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "RunningTerminal.h"
#include "SessionFolder.h"

namespace kelvara::app {
namespace {

TEST(LocalSession, TypedKeysEchoOnTheScreenAndShowInTheView) {
    testing::SessionFolder folder;
    folder.AddSession("qz0000010c", "Local", [](SessionParams& p) {
        p.LocalMode = kLinkLocal;
        p.ColorMode = 1;
        p.ForegroundColor = 0xC0C0C0;
    });
    RunningTerminal terminal("qz0000010c");
    ASSERT_TRUE(terminal.Started());
    CMainFrame* frame = terminal.frame;

    QTest::keyClicks(frame->View(), "hi");
    EXPECT_EQ(terminal.RowText(1, 2), "hi");
    // Once the events are handled the caret stands behind the text.
    QTest::qWait(50);
    const ScreenMetrics& metrics = frame->View()->Renderer().Metrics();
    EXPECT_EQ(frame->View()->CaretRect().topLeft().x(), metrics.CellX(3));
    // Enter is a carriage return: the next text starts the row again.
    QTest::keyClick(frame->View(), Qt::Key_Return);
    QTest::keyClicks(frame->View(), "ok");
    QApplication::processEvents();
    EXPECT_EQ(terminal.RowText(1, 2), "ok");
    // The characters reached the view's pixels in the foreground colour.
    const QImage image = frame->View()->grab().toImage();
    const ScreenMetrics& m = frame->View()->Renderer().Metrics();
    int lit = 0;
    for (int y = m.CellY(1); y < m.CellY(1) + m.cellHeight; ++y)
        for (int x = m.CellX(1); x < m.CellX(3); ++x) lit += image.pixelColor(x, y) != QColor(Qt::black);
    EXPECT_GT(lit, 10);
    EXPECT_EQ(frame->PaneText(7), QString("Local"));
}

// A selection over a whole 132-column page comes back whole: the copy
// buffer holds every cell, the last one included.
TEST(LocalSession, CopyTakesAWhole132ColumnPage) {
    KelvEngine engine;
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= engine::kMaxColumns; ++column) {
            engine::CellAt(engine.Engine().screen, row, column)->code = static_cast<std::uint16_t>('a' + row % 26);
        }
    }
    engine::CellAt(engine.Engine().screen, 25, engine::kMaxColumns)->code = 'Z';
    const std::string copied = engine.CopySelectionText(1, 1, 25, engine::kMaxColumns);
    ASSERT_EQ(copied.size(), static_cast<std::size_t>(25 * engine::kMaxColumns));
    EXPECT_EQ(copied.front(), 'b');
    EXPECT_EQ(copied.back(), 'Z');
}

}  // namespace
}  // namespace kelvara::app
