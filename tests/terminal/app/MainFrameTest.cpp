/*
 * Tests the main frame window driven by a fake terminal engine, a scripted message sink and a fake
 * printer side, and then the frame's pure rules for widening, font choice, clock text and pane
 * width. The fixture creates the frame with delete-on-close and clears its pointer when the frame
 * is destroyed, so a test sees the frame go by pumping events until that pointer is null. Closing
 * asks the exit question through the sink. A No answer leaves everything running. A Yes answer
 * closes the trace and COM units, but while the printer side is in a job run or shows its
 * paper-end prompt, the frame waits for that side or for a print-quit. Further tests cover
 * clipboard GBK conversion, pasted line ends, accelerators, status panes and printer-thread calls
 * through the UI bridge.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <thread>
#include <memory>

#include "platform/KeyWords.h"
#include "platform/MessageBox.h"
#include "platform/UiBridge.h"
#include "platform/qt/QtUiBridge.h"
#include "platform/qt/QtBoxWidth.h"
#include "platform/qt/SuiteIcon.h"
#include "terminal/app/ApplicationObject.h"
#include "terminal/app/FrameRules.h"
#include "terminal/app/MainFrame.h"
#include "FakeTerminalEngine.h"
#include "platform/qt/QtTestPump.h"

namespace kelvara::app {
namespace {

using testing::FakeTerminalEngine;

// A message sink whose boxes run a scene before they are answered: what
// happens while the exit question is showing.
class SceneSink : public platform::IMessageSink {
public:
    // Records the box and then runs the scene before it returns, so the scene sees the frame while
    // its question is still open.
    int Show(std::string_view text, std::string_view, unsigned style, void*) override {
        shown.emplace_back(text);
        styles.push_back(style);
        if (duringQuestion) duringQuestion();
        return answer;
    }
    std::vector<std::string> shown;
    std::vector<unsigned> styles;
    // Runs inside Show; a scene that closes the frame again must first clear this hook, or the
    // nested question would run it again.
    std::function<void()> duringQuestion;
    // Yes by default, so a plain close goes on into the closing path.
    int answer = platform::kIdYes;
};

// Plain flags that the frame reads while closing, plus a count of calls that end the paper-end
// prompt for quitting.
class FakePrinterSide : public Tessaro::IPrinterSide {
public:
    bool InJobRun() override { return inJobRun; }
    bool PaperEndPromptVisible() override { return paperEndVisible; }
    void EndPaperEndPromptForQuit() override { ++endedForQuit; }
    bool inJobRun = false;
    bool paperEndVisible = false;
    int endedForQuit = 0;
};

using qttest::PumpUntil;
using qttest::PumpUntilReady;

class FrameFixture : public ::testing::Test {
protected:
    // sink is declared before scoped, so it exists when it is installed; the printer side is
    // registered before the frame can ask for it.
    FrameFixture() : scoped(&sink) {
        Tessaro::CApplicationObject::Instance().SetPrinterSide(&printer);
        engine.record.BackgroundColor = 0;
        engine.record.ForegroundColor = 0xC0C0C0;
        CMainFrame::Options options;
        options.taskName = "Task";
        frame = new CMainFrame(&engine, options);
        frame->setAttribute(Qt::WA_DeleteOnClose);
        // Once the frame is deleted, the pointer goes null, which FrameGone watches for and which
        // turns the destructor's delete into a no-op.
        QObject::connect(frame, &QObject::destroyed, [this] { frame = nullptr; });
        frame->resize(800, 600);
        EXPECT_TRUE(frame->Create());
        frame->show();
    }
    ~FrameFixture() override {
        Tessaro::CApplicationObject::Instance().SetPrinterSide(nullptr);
        delete frame;
    }
    // Pumps events until the destroyed signal has cleared the pointer and reports whether that
    // happened.
    bool FrameGone() { return PumpUntil([this] { return frame == nullptr; }); }

    SceneSink sink;
    platform::ScopedMessageSink scoped;
    FakePrinterSide printer;
    FakeTerminalEngine engine;
    CMainFrame* frame = nullptr;
};

TEST_F(FrameFixture, CreationStartsTheEngineAndFillsTheFrame) {
    EXPECT_EQ(engine.starts, 1);
    EXPECT_EQ(frame->windowTitle(), QString("Task - Kelvara"));
    EXPECT_EQ(frame->windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              platform::DrawSuiteIcon(32));
    EXPECT_EQ(frame->PaneText(7), QString("Task"));
    EXPECT_TRUE(frame->TimerRunning());
    EXPECT_EQ(Tessaro::CApplicationObject::Instance().GetMainWindow(), frame);
    EXPECT_GE(frame->minimumWidth(), 640);
    EXPECT_GE(frame->minimumHeight(), 480);
}

TEST_F(FrameFixture, ExitAnsweredNoLeavesEverythingRunning) {
    sink.answer = platform::kIdNo;
    frame->close();
    // The text is only compared under a GBK execution charset, since the literal's bytes depend on
    // it; the style is checked always.
    ASSERT_EQ(sink.shown.size(), 1u);
#if KELVARA_EXEC_CHARSET_GBK
    EXPECT_EQ(sink.shown[0], "您是否确定要退出?");
#endif
    EXPECT_EQ(sink.styles[0], static_cast<unsigned>(platform::kMbYesNo | platform::kMbIconQuestion));
    QApplication::processEvents();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->TimerRunning());
    EXPECT_EQ(engine.traceCloses, 0);
    EXPECT_TRUE(frame->View()->Renderer().HasSurface());
    // After No, nothing of the close has run: the timer, the trace unit, the render surface and
    // the idle coordinator are all as before.
    EXPECT_EQ(frame->Closing().CurrentState(), CloseCoordinator::kIdle);
}

TEST_F(FrameFixture, ExitAnsweredYesClosesTheComUnitAndTheFrame) {
    frame->close();
    EXPECT_EQ(engine.traceCloses, 1);
    EXPECT_EQ(engine.comCloses, 1);
    EXPECT_TRUE(FrameGone());
}

TEST_F(FrameFixture, SecondCloseRequestDuringTheQuestionIsIgnored) {
    sink.answer = platform::kIdNo;
    // The second close comes while the first question is still showing; it must not raise a second
    // box.
    sink.duringQuestion = [this] {
        sink.duringQuestion = nullptr;
        frame->close();
    };
    frame->close();
    EXPECT_EQ(sink.shown.size(), 1u);
}

TEST_F(FrameFixture, YesDuringAPrinterQuestionEndsOnceThePrinterThreadIsOutOfItsRun) {
    int answerDuringQuestion = 0;
    printer.inJobRun = true;
    // While the exit box is up, the printer thread is told to continue; once Yes is given, the
    // same question answers quitting.
    sink.duringQuestion = [&] { answerDuringQuestion = frame->PrinterStateQuestion(); };
    frame->close();
    EXPECT_EQ(answerDuringQuestion, kPrinterContinue);
    EXPECT_EQ(frame->Closing().CurrentState(), CloseCoordinator::kClosing);
    EXPECT_EQ(frame->PrinterStateQuestion(), kPrinterQuitting);
    EXPECT_FALSE(frame->TimerRunning());
    EXPECT_EQ(engine.traceCloses, 1);
    // Still inside a job run: the program waits, without waiting for a
    // question that may never come.
    QTest::qWait(250);
    ASSERT_NE(frame, nullptr);
    // Leaving the job run is enough for the frame to close, and no second box appears.
    printer.inJobRun = false;
    EXPECT_TRUE(FrameGone());
    EXPECT_EQ(sink.shown.size(), 1u);
}

TEST_F(FrameFixture, YesDuringAPrinterQuestionWithThePrinterIdleEndsAtOnce) {
    sink.duringQuestion = [&] { frame->PrinterStateQuestion(); };
    frame->close();
    EXPECT_TRUE(FrameGone());
}

TEST_F(FrameFixture, YesWithThePaperEndPromptEndsItForQuitAndThePrintQuitCloses) {
    printer.paperEndVisible = true;
    // With the prompt showing, Yes ends it for quitting and leaves the COM unit open until the
    // printer side answers.
    frame->close();
    EXPECT_EQ(printer.endedForQuit, 1);
    EXPECT_EQ(engine.comCloses, 0);
    QApplication::processEvents();
    ASSERT_NE(frame, nullptr);
    // The printer side answers with the print-quit message.
    frame->PrintQuit();
    EXPECT_TRUE(FrameGone());
    EXPECT_EQ(sink.shown.size(), 1u);
}

TEST_F(FrameFixture, PrintQuitClosesWithoutAsking) {
    QElapsedTimer timer;
    timer.start();
    frame->PrintQuit();
    EXPECT_TRUE(FrameGone());
    // The frame closes only after a delay of at least 140 ms, and it asks nothing.
    EXPECT_GE(timer.elapsed(), 140);
    EXPECT_TRUE(sink.shown.empty());
}

TEST_F(FrameFixture, PrinterQuestionOutsideClosingIsThePaperEndWait) {
    // Outside closing, the question is answered continue and is not recorded as asked by the close
    // coordinator.
    EXPECT_EQ(frame->PrinterStateQuestion(), kPrinterContinue);
    EXPECT_FALSE(frame->Closing().PrinterAsked());
}

TEST_F(FrameFixture, ConnectAndDisconnectApplyTheLinkStateToAFreshRecord) {
    engine.record.LocalMode = kLinkLocal;
    engine.record.BackgroundColor = 0x123456;
    std::strcpy(engine.record.DisplayFonts, "NoSuchFace");
    // Each command hands the engine a record with the link state set; the frame's own record still
    // shows the engine's background colour.
    frame->RunCommand(kCommandConnect);
    ASSERT_EQ(engine.applied.size(), 1u);
    EXPECT_EQ(engine.applied[0].LocalMode, kLinkOnLine);
    EXPECT_EQ(frame->FrameRecord().BackgroundColor, 0x123456u);
    frame->RunCommand(kCommandDisconnect);
    ASSERT_EQ(engine.applied.size(), 2u);
    EXPECT_EQ(engine.applied[1].LocalMode, kLinkDisconnected);
    // The font choice is applied again to the re-read record: a face this
    // machine cannot show gives way to an installed one.
    EXPECT_STRNE(frame->FrameRecord().DisplayFonts, "NoSuchFace");
    EXPECT_NE(frame->FrameRecord().DisplayFonts[0], '\0');
}

TEST_F(FrameFixture, TimerRedrawsTimedRowsAndShowsTheClockOnThe101stTick) {
    // Each of the first 100 ticks redraws the timed rows, and the clock pane stays empty until the
    // 101st tick.
    for (int i = 0; i < 100; ++i) frame->Tick();
    EXPECT_EQ(engine.timedRedraws, 100);
    EXPECT_TRUE(frame->PaneText(6).isEmpty());
    frame->Tick();
    EXPECT_FALSE(frame->PaneText(6).isEmpty());
}

TEST_F(FrameFixture, CopyAndPasteGoThroughTheClipboardAsGbk) {
    engine.selectionText = "ab\xD6\xD0";  // ab中
    frame->RunCommand(kCommandCopy);
    // No range selected yet: an empty text.
    EXPECT_EQ(QApplication::clipboard()->text(), QString());
    // The emoji has no GBK form, so only x, the GBK bytes of 中 and y reach the host.
    QApplication::clipboard()->setText(QString::fromUtf16(u"x中\U0001F600y"));
    frame->RunCommand(kCommandPaste);
    EXPECT_EQ(engine.sent, "x\xD6\xD0y");  // the character without a GBK form is left out
}

TEST_F(FrameFixture, PastedLineEndsReachTheHostAsCarriageReturns) {
    // LF and CR LF each become one CR and a lone CR stays as it is, so LF CR counts as two line
    // ends.
    const struct {
        const char* what;
        QString clipboard;
        std::string sent;
    } cases[] = {
        {"CR LF", QStringLiteral("ls\r\npwd\r\n"), "ls\rpwd\r"},
        {"LF", QStringLiteral("ls\npwd"), "ls\rpwd"},
        {"CR alone stays", QStringLiteral("a\rb"), "a\rb"},
        {"empty lines", QStringLiteral("\n\r\n\n"), "\r\r\r"},
        {"LF CR is two line ends", QStringLiteral("a\n\rb"), "a\r\rb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine.sent.clear();
        QApplication::clipboard()->setText(c.clipboard);
        frame->RunCommand(kCommandPaste);
        EXPECT_EQ(engine.sent, c.sent);
    }
}

TEST_F(FrameFixture, StatusTextsOfTheEngineLandOnePaneToTheRight) {
    // The engine's pane 0 is the frame's pane 1; the GBK bytes are shown decoded.
    EXPECT_EQ(frame->View()->SetStatusPaneText(0, 0, "\xC1\xAA\xBB\xFA"), 1);  // 联机
    EXPECT_EQ(frame->PaneText(1), QString::fromUtf16(u"联机"));
}

TEST_F(FrameFixture, AcceleratorsAreTakenBeforeTheViewSeesTheKey) {
    QApplication::setActiveWindow(frame);
    frame->View()->setFocus();
    QApplication::processEvents();
    // Alt+J opens the built-in calculator (closed here at once).
    bool calculatorShown = false;
    // A zero timer fires inside the modal dialog's own event loop, where it can inspect the dialog
    // and close it so that keyClick returns.
    QTimer::singleShot(0, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            calculatorShown = dialog->windowTitle() == QString::fromUtf16(u"计算器");
            dialog->close();
        }
    });
    QTest::keyClick(frame->View(), Qt::Key_J, Qt::AltModifier);
    EXPECT_TRUE(calculatorShown);
    QApplication::setActiveWindow(frame);
    QApplication::processEvents();
    // Alt+K asks for the desktop's calculator; none is installed here.
    const char* path = std::getenv("PATH");
    const std::string savedPath = path ? path : "";
    // With PATH emptied of real folders, no desktop calculator can start, which yields exactly one
    // message box; PATH is restored right after.
    setenv("PATH", "/nonexistent", 1);
    QTest::keyClick(frame->View(), Qt::Key_K, Qt::AltModifier);
    setenv("PATH", savedPath.c_str(), 1);
    ASSERT_EQ(sink.shown.size(), 1u);
#if KELVARA_EXEC_CHARSET_GBK
    EXPECT_EQ(sink.shown[0], "无法打开计算器!");
#endif
    // Neither letter reached the host; Alt released with no key translated
    // in between speaks (0xC3) as it does alone. Alt+L is no accelerator.
    QTest::keyClick(frame->View(), Qt::Key_L, Qt::AltModifier);
    // Each accelerator press leaves only the Alt word behind, and Alt+L reaches the engine as a
    // single word.
    EXPECT_EQ(engine.keyWords, (std::vector<std::uint16_t>{KEY_RALT, KEY_RALT, 0x44C}));
}

// Alt pressed and released alone must not hand the keyboard to the menu
// bar: what is typed next still reaches the host, and the menus' own Alt
// letters and the accelerators still work.
TEST_F(FrameFixture, ALoneAltTapLeavesTheKeyboardWithTheView) {
    QApplication::setActiveWindow(frame);
    frame->View()->setFocus();
    QApplication::processEvents();
    QTest::keyClick(frame->View(), Qt::Key_Alt);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), frame->View());
    QTest::keyClicks(QApplication::focusWidget(), "ab");
    // The Alt tap sends its own word, and the next letters still go to the engine because focus
    // stayed on the view.
    EXPECT_EQ(engine.keyWords, (std::vector<std::uint16_t>{KEY_RALT, 0x1061, 0x1062}));
    // Alt+F still opens the file menu.
    QTest::keyClick(frame->View(), Qt::Key_F, Qt::AltModifier);
    QApplication::processEvents();
    // An open popup shows that Alt+F still reached the menu bar.
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    popup->close();
}

// The About box shows its whole title.
TEST_F(FrameFixture, TheAboutBoxIsWideEnoughForItsTitle) {
    int shownWidth = 0, needed = 0;
    QString title;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) return;
        title = box->windowTitle();
        shownWidth = box->width();
        // WidthForCaption gives the width that the title needs in this box's font, which the shown
        // width must reach.
        needed = platform::WidthForCaption(*box, title);
        box->close();
    });
    frame->RunCommand(kCommandAbout);
    EXPECT_EQ(title, QString::fromUtf16(u"关于Kelvara"));
    EXPECT_GE(shownWidth, needed);
}

// In a window 900 pixels wide (panes of 112 pixels) the clock still shows
// whole, and so does a status text longer than its pane's share.
TEST_F(FrameFixture, StatusPanesAreWideEnoughForTheirTexts) {
    frame->resize(900, 600);
    QApplication::processEvents();
    // Ticking kTicksPerClockUpdate times fills the clock pane; the status text is deliberately
    // longer than a pane's even share.
    for (int i = 0; i < kTicksPerClockUpdate; ++i) frame->Tick();
    frame->View()->SetStatusPaneText(0, 0, "Printer: paper end on LPT1");
    QApplication::processEvents();
    for (int pane : {6, 1}) {
        SCOPED_TRACE(pane);
        const auto* label = frame->findChild<QLabel*>(QStringLiteral("pane%1").arg(pane));
        ASSERT_NE(label, nullptr);
        ASSERT_FALSE(label->text().isEmpty());
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        // One pixel below the computed share is tolerated, and the label must also be at least as
        // wide as its text needs.
        EXPECT_GE(label->width(), StatusPaneWidth(900) - 1);
    }
}

TEST_F(FrameFixture, PrinterThreadMessagesGoThroughTheBridge) {
    platform::QtUiBridge bridge(frame);
    platform::SetUiBridge(&bridge);
    // The question is asked from another thread; PumpUntilReady runs the GUI loop so that the
    // bridged call can be served while the future waits.
    auto answer = std::async(std::launch::async, [] { return SendPrinterStateQuestion(); });
    ASSERT_TRUE(PumpUntilReady(answer));
    EXPECT_EQ(answer.get(), kPrinterContinue);
    EXPECT_EQ(engine.paperEndPrompts, 1) << "the question is the paper-end prompt's";
    // The paper-end prompt's answer, 3 here, is passed back to the asking thread unchanged.
    engine.paperEndAnswer = 3;
    auto cancelled = std::async(std::launch::async, [] { return SendPrinterStateQuestion(); });
    ASSERT_TRUE(PumpUntilReady(cancelled));
    EXPECT_EQ(cancelled.get(), 3);
    std::thread([] { PostPrintQuit(); }).join();
    EXPECT_TRUE(FrameGone());
    // The window is gone: the printer thread is told the program is quitting.
    EXPECT_EQ(std::async(std::launch::async, [] { return SendPrinterStateQuestion(); }).get(), kPrinterQuitting);
    // bridge lives on this test's stack, so it is unregistered before the test returns.
    platform::SetUiBridge(nullptr);
}

struct WidenCase {
    int clientWidth;
    int left, right;  // of a frame spanning 0..clientWidth-1
};

// Widths below 600 widen to 600 and widths strictly between 600 and 800 widen to 800, the extra
// split evenly with the odd pixel to the right: 701 gains 99, so left -49 and right 700+50.
TEST(FrameRules, WideningReachesTheTargetWidth) {
    const WidenCase cases[] = {
        {640, -80, 639 + 80},  // 640 -> 800: 80 each side
        {600, 0, 599},         // exactly 600 stays
        {800, 0, 799},
        {1024, 0, 1023},
        {599, 0, 599},         // odd difference of 1: the right edge takes it
        {597, -1, 596 + 2},
        {701, -49, 700 + 50},
    };
    for (const WidenCase& c : cases) {
        const QRect frame(0, 0, c.clientWidth, 500);
        const QRect widened = WidenedFrame(frame, c.clientWidth);
        EXPECT_EQ(widened.left(), c.left) << c.clientWidth;
        EXPECT_EQ(widened.right(), c.right) << c.clientWidth;
        EXPECT_EQ(widened.height(), 500);
        if (c.clientWidth < 600) {
            EXPECT_EQ(widened.width(), 600) << c.clientWidth;
        } else if (c.clientWidth > 600 && c.clientWidth < 800) {
            EXPECT_EQ(widened.width(), 800) << c.clientWidth;
        }
    }
}

TEST(FrameRules, FontChoice) {
    const auto none = [](const std::string&) { return false; };
    char field[20] = "Courier New";
    // Empty candidates leave the field and return false; a first candidate differing from the
    // field replaces it and returns true.
    EXPECT_FALSE(ChooseFace({}, field, none));
    EXPECT_STREQ(field, "Courier New");
    EXPECT_TRUE(ChooseFace({"DejaVu Sans Mono", "Other"}, field, none));
    EXPECT_STREQ(field, "DejaVu Sans Mono");
    // Here the field already holds the second candidate; the call returns false and leaves it
    // unchanged.
    EXPECT_FALSE(ChooseFace({"Other", "DejaVu Sans Mono"}, field, none));
    EXPECT_STREQ(field, "DejaVu Sans Mono");
    char tooLong[20] = "x";
    EXPECT_FALSE(ChooseFace({"WenQuanYi Zen Hei Mono"}, tooLong, none));  // 22 bytes: left unchanged
    EXPECT_STREQ(tooLong, "x");
    char mapped[20] = "NSimSun";
    // The predicate accepts the current face, so it is kept and false is returned.
    EXPECT_FALSE(ChooseFace({"Other"}, mapped, [](const std::string& f) { return f == "NSimSun"; }));
    EXPECT_STREQ(mapped, "NSimSun");
}

TEST(FrameRules, ClockPaneText) {
    std::tm local{};
    local.tm_year = 126;
    local.tm_mon = 11;
    local.tm_mday = 2;
    local.tm_hour = 9;
    local.tm_min = 5;
    // tm_year counts from 1900 and tm_mon from zero, as the expected text shows; the day has no
    // padding, and two spaces stand before the one-digit hour.
    EXPECT_EQ(ClockPaneText(local), "2026-12-2  9:05");
    EXPECT_EQ(StatusPaneWidth(805), 100);
}

}  // namespace
}  // namespace kelvara::app
