/*
 * Drives KeyTranslator through the QtKeyInput adapter with Qt key and input-method events, and
 * compares the 16-bit key words that come back. KeyProbe passes each press, release and commit to
 * QtKeyInput and appends whatever words it returns. A test can therefore send several events and
 * then check the whole sequence. Some tests call KeyTranslator directly with a virtual key, scan
 * flags and a ModifierState, with no Qt in between. The translator keeps state from one event to
 * the next: a pending word, the Caps Lock state it has learned and the cached exit hotkey. So a
 * new probe or translator is made wherever a case must start clean.
 */
#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <vector>

#include "platform/KeyWords.h"
#include "platform/qt/KeyTranslation.h"
#include "platform/qt/QtKeyInput.h"

namespace kelvara::keyboard {
namespace {

using Words = std::vector<std::uint16_t>;

// A widget that translates what QTest types into key words, as the
// terminal view does, and keeps them.
class KeyProbe : public QWidget {
public:
    // The exit hotkey comes from a loader callback, and each close request bumps a counter.
    // translator_ is declared before input_, so it is already built when input_ takes it.
    explicit KeyProbe(int exitHotkey = 0)
        : translator_([exitHotkey] { return exitHotkey; }, [this] { ++closeRequests; }), input_(translator_) {
        // Without WA_InputMethodEnabled, Qt sends the widget no QInputMethodEvent, and the commit
        // tests would see nothing.
        setAttribute(Qt::WA_InputMethodEnabled);
        setFocusPolicy(Qt::StrongFocus);
    }
    Words words;
    int closeRequests = 0;

protected:
    // Each handler appends the words returned for that event, which may be none, in the order the
    // events came.
    void keyPressEvent(QKeyEvent* event) override { Append(input_.KeyPress(*event)); }
    void keyReleaseEvent(QKeyEvent* event) override { Append(input_.KeyRelease(*event)); }
    void inputMethodEvent(QInputMethodEvent* event) override { Append(input_.CommitText(event->commitString())); }

private:
    void Append(const Words& more) { words.insert(words.end(), more.begin(), more.end()); }
    KeyTranslator translator_;
    QtKeyInput input_;
};

struct KeyCase {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString text;   // what the window system types for it
    // Expected holds every word from the press and the release, so a word given only on release,
    // as for Print Screen, counts too.
    Words expected; // from press and release together
};

// Comparing rows: F1 is 0x81, Shift+F5 is 0x185, Ctrl+F10 is 0x28A and Alt+A is 0x441. So Shift,
// Ctrl and Alt add 0x100, 0x200 and 0x400. A typed character carries 0x1000 with its code below,
// as 'a' gives 0x1061.
const KeyCase kKeyCases[] = {
    {"plain letter comes as a typed character", Qt::Key_A, Qt::NoModifier, "a", {0x1061}},
    {"Shift letter: typed character, Shift release says nothing", Qt::Key_A, Qt::ShiftModifier, "A", {0x1041}},
    {"Ctrl+A on key-down, its control character swallowed", Qt::Key_A, Qt::ControlModifier, "\x01", {0x241}},
    {"Alt+A is a system key with the Alt bit", Qt::Key_A, Qt::AltModifier, "a", {0x441}},
    {"Ctrl+Shift+1", Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, "", {0x331}},
    {"Enter is a typed carriage return", Qt::Key_Return, Qt::NoModifier, "\r", {0x100D}},
    {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", {0xBB}},
    {"Tab", Qt::Key_Tab, Qt::NoModifier, "\t", {0x1009}},
    {"Shift+Tab: Backtab without text is a typed TAB", Qt::Key_Backtab, Qt::ShiftModifier, "", {0x1009}},
    {"Shift+Tab typed as a TAB is one TAB", Qt::Key_Backtab, Qt::ShiftModifier, "\t", {0x1009}},
    {"Ctrl+Shift+Tab on key-down, no TAB behind it", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "", {0x309}},
    {"Escape", Qt::Key_Escape, Qt::NoModifier, "\x1b", {0x101B}},
    {"Backspace", Qt::Key_Backspace, Qt::NoModifier, "\b", {0x1008}},
    {"F1", Qt::Key_F1, Qt::NoModifier, "", {0x81}},
    {"F12", Qt::Key_F12, Qt::NoModifier, "", {0x8C}},
    {"Shift+F5", Qt::Key_F5, Qt::ShiftModifier, "", {0x185}},
    {"Ctrl+F10", Qt::Key_F10, Qt::ControlModifier, "", {0x28A}},
    {"grey Up", Qt::Key_Up, Qt::NoModifier, "", {0x9B}},
    {"grey Down", Qt::Key_Down, Qt::NoModifier, "", {0x9C}},
    {"grey Left", Qt::Key_Left, Qt::NoModifier, "", {0x9D}},
    {"grey Right", Qt::Key_Right, Qt::NoModifier, "", {0x9E}},
    {"grey Insert", Qt::Key_Insert, Qt::NoModifier, "", {0x95}},
    {"grey Home", Qt::Key_Home, Qt::NoModifier, "", {0x96}},
    {"grey Page Up", Qt::Key_PageUp, Qt::NoModifier, "", {0x97}},
    {"grey Delete swallows its DEL text", Qt::Key_Delete, Qt::NoModifier, "\x7f", {0x98}},
    {"grey End", Qt::Key_End, Qt::NoModifier, "", {0x99}},
    {"grey Page Down", Qt::Key_PageDown, Qt::NoModifier, "", {0x9A}},
    {"Alt+Up arrives without the extended bit: keypad 8 with Alt", Qt::Key_Up, Qt::AltModifier, "", {0x4B8}},
    {"Alt+Left: keypad 4 with Alt", Qt::Key_Left, Qt::AltModifier, "", {0x4B4}},
    {"Alt+Delete: keypad point with Alt", Qt::Key_Delete, Qt::AltModifier, "", {0x4BA}},
    {"Ctrl+Alt+Up keeps the extended bit", Qt::Key_Up, Qt::ControlModifier | Qt::AltModifier, "", {0x69B}},
    {"keypad 5 with Num Lock on", Qt::Key_5, Qt::KeypadModifier, "5", {0xB5}},
    {"keypad 5 with Num Lock off", Qt::Key_Clear, Qt::KeypadModifier, "", {0xB5}},
    {"keypad 8 with Num Lock off (Up)", Qt::Key_Up, Qt::KeypadModifier, "", {0xB8}},
    {"keypad 0 with Num Lock off (Insert)", Qt::Key_Insert, Qt::KeypadModifier, "", {0xB0}},
    {"keypad point with Num Lock off (Delete)", Qt::Key_Delete, Qt::KeypadModifier, "", {0xBA}},
    {"keypad point with Num Lock on", Qt::Key_Period, Qt::KeypadModifier, ".", {0xBA}},
    {"keypad divide", Qt::Key_Slash, Qt::KeypadModifier, "/", {0xBF}},
    {"keypad multiply", Qt::Key_Asterisk, Qt::KeypadModifier, "*", {0xBE}},
    {"keypad subtract", Qt::Key_Minus, Qt::KeypadModifier, "-", {0xBD}},
    {"keypad add", Qt::Key_Plus, Qt::KeypadModifier, "+", {0xBC}},
    {"Num Lock", Qt::Key_NumLock, Qt::NoModifier, "", {0xC0}},
    {"Scroll Lock", Qt::Key_ScrollLock, Qt::NoModifier, "", {0x8E}},
    {"Pause", Qt::Key_Pause, Qt::NoModifier, "", {0x8F}},
    {"Ctrl+Break", Qt::Key_Pause, Qt::ControlModifier, "", {0x28F}},
    {"Print Screen gives its word once, on release", Qt::Key_Print, Qt::NoModifier, "", {0x8D}},
    {"main-block slash is a typed character", Qt::Key_Slash, Qt::NoModifier, "/", {0x102F}},
    {"Ctrl+[", Qt::Key_BracketLeft, Qt::ControlModifier, "\x1b", {0x25B}},
    {"Ctrl+backslash", Qt::Key_Backslash, Qt::ControlModifier, "\x1c", {0x25C}},
    {"Ctrl+apostrophe", Qt::Key_Apostrophe, Qt::ControlModifier, "", {0x227}},
    {"Ctrl+grave", Qt::Key_QuoteLeft, Qt::ControlModifier, "", {0x260}},
    {"Ctrl+Space", Qt::Key_Space, Qt::ControlModifier, " ", {0x220}},
    {"Alt+Enter", Qt::Key_Return, Qt::AltModifier, "\r", {0x40D}},
};

TEST(KeyTranslation, QtKeyEventsGiveTheirKeyWords) {
    for (const KeyCase& c : kKeyCases) {
        // Each case gets a new probe, because the translator carries state from one key to the
        // next.
        KeyProbe probe;
        // The text is set by hand, so each case controls exactly what the window system would have
        // typed.
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.text);
        QKeyEvent release(QEvent::KeyRelease, c.key, c.modifiers, c.text);
        QCoreApplication::sendEvent(&probe, &press);
        QCoreApplication::sendEvent(&probe, &release);
        EXPECT_EQ(probe.words, c.expected) << c.what;
    }
}

TEST(KeyTranslation, ModifierAloneSpeaksOnReleaseOnlyWhenNothingWasTranslated) {
    KeyProbe probe;
    QTest::keyPress(&probe, Qt::Key_Shift);
    QTest::keyRelease(&probe, Qt::Key_Shift);
    // A modifier pressed and released alone gives its right-hand word, and only on release.
    EXPECT_EQ(probe.words, (Words{KEY_RSHIFT}));

    probe.words.clear();
    QTest::keyPress(&probe, Qt::Key_Control);
    QTest::keyRelease(&probe, Qt::Key_Control);
    QTest::keyPress(&probe, Qt::Key_Alt);
    QTest::keyRelease(&probe, Qt::Key_Alt);
    EXPECT_EQ(probe.words, (Words{KEY_RCTRL, KEY_RALT}));

    // Shift+A: the key-down found the key (word 0x141, not sent), so the
    // Shift release says nothing.
    probe.words.clear();
    QTest::keyPress(&probe, Qt::Key_Shift);
    // Built by hand to carry the text "A", which makes the key a typed character.
    QKeyEvent shiftedA(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, "A");
    QCoreApplication::sendEvent(&probe, &shiftedA);
    QTest::keyRelease(&probe, Qt::Key_Shift);
    EXPECT_EQ(probe.words, (Words{0x1041}));
}

TEST(KeyTranslation, AutoRepeatReleasesAreNotReleases) {
    KeyProbe probe;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    // The last argument marks this release as auto-repeat. A real release of the Shift pressed
    // alone would give KEY_RSHIFT, but this one must give nothing.
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier, QString(), true);
    QCoreApplication::sendEvent(&probe, &press);
    QCoreApplication::sendEvent(&probe, &repeatRelease);
    EXPECT_TRUE(probe.words.empty());
}

TEST(KeyTranslation, ExitHotkeyAsksToCloseAndStillSendsItsWord) {
    KeyProbe probe('Q');
    // Ctrl+Alt+Q matches the 'Q' hotkey: one close request, and the word 0x600 + 'Q' is still
    // sent.
    QTest::keyClick(&probe, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(probe.closeRequests, 1);
    EXPECT_EQ(probe.words, (Words{0x600 + 'Q'}));
    probe.words.clear();
    // Ctrl+Q without Alt, and Ctrl+Alt with another letter, do not match, so the count stays at 1.
    QTest::keyClick(&probe, Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(&probe, Qt::Key_W, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(probe.closeRequests, 1);
}

TEST(KeyTranslation, ExitHotkeyIsReadOnceAtTheFirstKeyDown) {
    int loads = 0;
    // The loader counts its calls. Two key-downs must call it only once, so the hotkey is kept
    // after the first read.
    KeyTranslator translator([&] { ++loads; return 'X'; }, [] {});
    const ModifierState none;
    translator.TranslateKeyDown('A', 0x1E, none);
    translator.TranslateKeyDown('B', 0x30, none);
    EXPECT_EQ(loads, 1);
}

TEST(KeyTranslation, InputMethodCommitGivesTheTwoGbkBytesAsTypedCharacters) {
    KeyProbe probe;
    QInputMethodEvent commit;
    // One Chinese character committed by an input method comes out as two typed-character words,
    // one for each of its GBK bytes.
    commit.setCommitString(QString::fromUtf16(u"中"));
    QCoreApplication::sendEvent(&probe, &commit);
    EXPECT_EQ(probe.words, (Words{0x10D6, 0x10D0}));
}

TEST(KeyTranslation, CommitAfterAKeyWordIsNotSwallowed) {
    KeyProbe probe;
    QTest::keyPress(&probe, Qt::Key_F1);  // leaves a pending word
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf16(u"文a"));
    QCoreApplication::sendEvent(&probe, &commit);
    // The pending F1 word comes out before the committed text. Then come the Chinese character's
    // two GBK bytes and the ASCII 'a', each as a typed character.
    EXPECT_EQ(probe.words, (Words{KEY_F1, 0x10CE, 0x10C4, 0x1061}));
}

TEST(KeyTranslation, CapsLockIsLearnedFromTypedLettersAndToggledByItsKey) {
    KeyProbe probe;
    QTest::keyClick(&probe, Qt::Key_A, Qt::ControlModifier);
    QKeyEvent capsPress(QEvent::KeyPress, Qt::Key_CapsLock, Qt::NoModifier);
    QCoreApplication::sendEvent(&probe, &capsPress);
    QTest::keyClick(&probe, Qt::Key_A, Qt::ControlModifier);
    // An upper-case letter without Shift: the lock is on.
    KeyProbe other;
    QKeyEvent upper(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "B");
    QCoreApplication::sendEvent(&other, &upper);
    QTest::keyClick(&other, Qt::Key_F2);
    // In probe, Ctrl+A gives 0x241 before Caps Lock and 0xA41 after it, so the lock adds 0x800.
    // The Caps Lock press itself gives KEY_CAPS | KEY_CAPS_LOCK.
    EXPECT_EQ(probe.words, (Words{0x241, KEY_CAPS | KEY_CAPS_LOCK, 0xA41}));
    // In other, the unshifted "B" teaches the translator that the lock is on. So F2 comes as
    // 0x882: its 0x82 plus the same 0x800.
    EXPECT_EQ(other.words, (Words{0x1042, 0x882}));
}

struct ProcessKeyCase {
    const char* what;
    unsigned keyFlags;
    std::uint16_t expected;
};

TEST(KeyTranslation, InputMethodKeysKeepTheirEditingKeys) {
    // With VK_PROCESSKEY, the scan code in keyFlags decides the result. The keys an input method
    // edits with give 0 and stay with it. 0x135 is scan 0x35 with the extended bit 0x100 set, and
    // a scan with no key gives 0.
    const ProcessKeyCase cases[] = {
        {"scan of an arrow key stays with the input method", 0x48, 0},
        {"scan of Space stays", 0x39, 0},
        {"scan of Enter stays", 0x1C, 0},
        {"scan of Backspace stays", 0x0E, 0},
        {"extended scan 0x35 is keypad divide", 0x135, 0xBF},
        {"scan of F3 is translated", 0x3D, 0x83},
        {"scan with no key stays", 0x7F, 0},
    };
    for (const ProcessKeyCase& c : cases) {
        // A new translator per case, so no learned state carries over between rows.
        KeyTranslator translator([] { return 0; }, [] {});
        EXPECT_EQ(translator.TranslateKeyDown(VK_PROCESSKEY, c.keyFlags, ModifierState{}), c.expected) << c.what;
    }
}

TEST(KeyTranslation, KeyTableFirstRowWinsAndUnknownKeysGiveNothing) {
    // When a virtual key has several rows, the first row decides: VK_SEPARATOR gives
    // KEY_PAD_ENTER. A key with no row, and VK_SHIFT, give 0.
    EXPECT_EQ(KeyTableWord(VK_MULTIPLY), KEY_PAD_MUL);
    EXPECT_EQ(KeyTableWord(VK_SEPARATOR), KEY_PAD_ENTER);
    EXPECT_EQ(KeyTableWord(0xDF), 0);
    EXPECT_EQ(KeyTableWord(VK_SHIFT), 0);
}

}  // namespace
}  // namespace kelvara::keyboard
