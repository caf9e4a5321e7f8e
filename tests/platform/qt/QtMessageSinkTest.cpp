/*
 * Drives message boxes requested with Windows-style flags and GBK text, mostly from worker
 * threads, and checks both what is shown and the answer returned. BoxPresser polls on the UI
 * thread for the active modal box, records it and presses a chosen button. Meanwhile
 * PumpUntilReady keeps the UI loop turning until the worker's future is ready. Further cases cover
 * stop answers, deleted owners, quitting and caption width.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <future>
#include <memory>
#include <optional>

#include "platform/qt/QtBoxWidth.h"
#include "platform/qt/QtMessageSink.h"
#include "platform/qt/QtText.h"
#include "platform/qt/QtTestPump.h"

namespace kelvara::platform {
namespace {

// What BoxPresser read off the box it pressed; parent is compared against the owner a worker
// named.
struct SeenBox {
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool onUiThread = false;
    QWidget* parent = nullptr;
};

// Waits on the UI thread for the next box and presses `press` on it.
class BoxPresser {
public:
    // The timer belongs to the thread that builds the presser. TryPress therefore runs on that
    // thread, and only while it turns its event loop, either by pumping or inside a modal box.
    explicit BoxPresser(QMessageBox::StandardButton press) : press_(press) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { TryPress(); });
        timer_.start();
    }
    std::optional<SeenBox> seen;

private:
    void TryPress() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A box that exists but is not shown yet is left for a later tick, five milliseconds on.
        if (!box || !box->isVisible()) return;
        // Stopping before the click means one presser records and presses exactly one box.
        timer_.stop();
        seen = SeenBox{box->text(), box->windowTitle(), box->icon(), box->standardButtons(),
                       box->thread() == QThread::currentThread(), box->parentWidget()};
        box->button(press_)->click();
    }
    QMessageBox::StandardButton press_;
    QTimer timer_;
};

using qttest::PumpUntilReady;

struct StyleCase {
    const char* what;
    unsigned style;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton press;
    int answer;
};

// Flags combine by OR, so a button-set value plus an icon value gives both; for example,
// kMbRetryCancel | kMbIconWarning yields a warning icon with Retry and Cancel.
const StyleCase kStyleCases[] = {
    {"error icon, OK", kMbIconError, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, kIdOk},
    {"no icon, OK", kMbOk, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok, kIdOk},
    {"question Yes/No answered Yes", kMbStyleQuestionYesNo, QMessageBox::Question,
     QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, kIdYes},
    {"question Yes/No answered No", kMbStyleQuestionYesNo, QMessageBox::Question,
     QMessageBox::Yes | QMessageBox::No, QMessageBox::No, kIdNo},
    {"warning", kMbStyleWarning, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok, kIdOk},
    {"information", kMbStyleInfo, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok, kIdOk},
    {"retry/cancel answered retry", kMbRetryCancel | kMbIconWarning, QMessageBox::Warning,
     QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry, kIdRetry},
    {"OK/cancel answered cancel", kMbOkCancel, QMessageBox::NoIcon, QMessageBox::Ok | QMessageBox::Cancel,
     QMessageBox::Cancel, kIdCancel},
    {"abort/retry/ignore answered ignore", kMbAbortRetryIgnore, QMessageBox::NoIcon,
     QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Ignore, kIdIgnore},
    {"yes/no/cancel answered cancel", kMbYesNoCancel | kMbIconQuestion, QMessageBox::Question,
     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel, kIdCancel},
};

TEST(QtMessageSink, WorkerBoxRunsOnTheUiThreadWithTheStyleItAsked) {
    QtMessageSink sink;
    for (const StyleCase& c : kStyleCases) {
        SCOPED_TRACE(c.what);
        BoxPresser presser(c.press);
        // GBK bytes of "Kelvara" caption and a Chinese text.
        const std::string text("\xCE\xDE\xB7\xA8\xB4\xF2\xBF\xAA");  // 无法打开
        // Show blocks the worker until the UI thread has shown and closed the box, while the main
        // thread pumps so the presser's timer can fire.
        auto answer = std::async(std::launch::async, [&] { return sink.Show(text, "Kelvara", c.style, nullptr); });
        ASSERT_TRUE(PumpUntilReady(answer));
        EXPECT_EQ(answer.get(), c.answer);
        ASSERT_TRUE(presser.seen.has_value());
        EXPECT_TRUE(presser.seen->onUiThread);
        // The text is passed as GBK bytes, so the box must show its decoded form.
        EXPECT_EQ(presser.seen->text, FromGbk(text));
        EXPECT_EQ(presser.seen->caption, QString("Kelvara"));
        EXPECT_EQ(presser.seen->icon, c.icon);
        EXPECT_EQ(presser.seen->buttons, c.buttons);
    }
}

TEST(QtMessageSink, UiThreadBoxIsShownDirectly) {
    QtMessageSink sink;
    BoxPresser presser(QMessageBox::Yes);
    // Called on the UI thread, Show runs the modal box itself, and the presser's timer fires
    // inside that box's own loop.
    EXPECT_EQ(sink.Show("quit?", "Kelvara", kMbStyleQuestionYesNo, nullptr), kIdYes);
    ASSERT_TRUE(presser.seen.has_value());
    EXPECT_EQ(presser.seen->text, QString("quit?"));
}

struct StopCase {
    unsigned style;
    int answer;
};

// The stop answer is the declining button: Cancel where there is one, No for Yes/No, Abort for
// Abort/Retry/Ignore, and OK for a lone OK.
TEST(QtMessageSink, StopAnswerIsTheButtonThatMeansStop) {
    const StopCase cases[] = {
        {kMbOk, kIdOk},           {kMbOkCancel, kIdCancel},    {kMbYesNo, kIdNo},
        {kMbYesNoCancel, kIdCancel}, {kMbRetryCancel, kIdCancel}, {kMbAbortRetryIgnore, kIdAbort},
    };
    for (const StopCase& c : cases) EXPECT_EQ(QtMessageSink::StopAnswer(c.style), c.answer) << c.style;
}

// A worker names its owner window by pointer; the box belongs to it while it
// lives, and is shown without an owner once it has gone.
TEST(QtMessageSink, WorkerBoxBelongsToItsOwnerOnlyWhileTheOwnerLives) {
    QtMessageSink sink;
    auto live = std::make_unique<QWidget>();
    auto gone = std::make_unique<QWidget>();
    // The address is kept after the widget is deleted, so the second case hands the sink a pointer
    // to a widget that no longer exists; the box must then have no parent.
    void* goneAddress = gone.get();
    gone.reset();
    const struct {
        const char* what;
        void* owner;
        QWidget* expected;
    } cases[] = {{"live owner", live.get(), live.get()}, {"owner gone", goneAddress, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BoxPresser presser(QMessageBox::Ok);
        auto answer = std::async(std::launch::async, [&] { return sink.Show("x", "Kelvara", kMbOk, c.owner); });
        ASSERT_TRUE(PumpUntilReady(answer));
        EXPECT_EQ(answer.get(), kIdOk);
        ASSERT_TRUE(presser.seen.has_value());
        EXPECT_EQ(presser.seen->parent, c.expected);
    }
}

TEST(QtMessageSink, WorkerBoxAfterTheApplicationQuitIsNotShown) {
    QtMessageSink sink;
    // The bridge closes when the application is about to quit; emulate that
    // signal without ending the test program's application.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    // The main thread does not pump here, because get() blocks it. The sink therefore answers
    // without any box, giving kIdNo, the stop answer for Yes/No.
    auto answer = std::async(std::launch::async, [&] { return sink.Show("x", "Kelvara", kMbYesNo, nullptr); });
    EXPECT_EQ(answer.get(), kIdNo);
}

// A short text under a long caption: the box is wide enough for the whole
// caption in its title bar.
TEST(QtMessageSink, ANarrowBoxIsWideEnoughForItsCaption) {
    QtMessageSink sink;
    const QString caption = QString::fromUtf16(u"Kelvara管理器 功能键配置");
    int shownWidth = 0, needed = 0;
    // A zero-delay timer fires inside the modal loop that Show starts on this thread, where the
    // box is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        shownWidth = box->width();
        needed = WidthForCaption(*box, caption);
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(sink.Show("OK", ToGbk(caption), kMbOk, nullptr), kIdOk);
    // The caption must need more than the title-bar allowance, or the width check below would
    // prove nothing.
    ASSERT_GT(needed, kTitleBarAllowance);
    EXPECT_GE(shownWidth, needed);
}

}  // namespace
}  // namespace kelvara::platform
