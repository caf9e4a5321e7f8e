// The terminal view: the one child window of the main frame. It shows the
// engine's screen through the renderer, keeps the caret at the cursor,
// marks text with the mouse, turns key events into key words, and is the
// screen unit through which the engine draws.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "terminal/app/CharacterMap.h"
#include "platform/qt/KeyTranslation.h"
#include "platform/qt/QtKeyInput.h"
#include "terminal/app/ScreenRenderer.h"
#include "terminal/app/TerminalEngine.h"
#include "terminal/engine/core/CorePorts.h"

class QMenu;

namespace kelvara::app {

// The key translation is shared with the manager's key-capture box.
using keyboard::KeyTranslator;
using keyboard::QtKeyInput;

// Commands of the view's popup menu, carried out by the frame.
enum FrameCommand : int {
    kCommandConnect = 32779,
    kCommandDisconnect = 32780,
    kCommandCopy = 32784,
    kCommandPaste = 32785,
    kCommandAbout = 32800,
    kCommandSystemCalculator = 32803,
    kCommandExit = 57665,
    kCommandToolbar = 59392,
    kCommandStatusBar = 59393,
    kCommandBuiltInCalculator = 200,
};

// The copy buffer holds a whole 132-column page and the closing NUL: the
// selected rows run on one after the other, with no line breaks between them.
constexpr int kCopyBufferSize = 25 * 132 + 1;

class CChildView : public QWidget, public engine::IScreenUnit {
    Q_OBJECT
public:
    // `record` is the frame's copy of the session record (colours, faces).
    CChildView(SessionParams* record, QWidget* parent = nullptr);
    ~CChildView() override;

    void SetEngine(ITerminalEngine* engine) { engine_ = engine; }
    // Where frame commands of the popup menu go.
    void SetCommandHandler(std::function<void(int)> handler) { commandHandler_ = std::move(handler); }
    // Where the exit hot key's close request goes, and where it is read from.
    void SetExitHotkey(std::function<int()> load, std::function<void()> requestClose);
    // The character-map file (read at the first line-drawing cell).
    // Draws kept by the renderer read the map when rasterised: they land
    // under the map they were drawn with.
    void SetCharacterMapFile(std::string path) {
        renderer_.DrawPending();
        characterMapPath_ = std::move(path);
    }
    void ForgetCharacterMap() {
        renderer_.DrawPending();
        characterMap_.Forget();
    }

    // engine::IScreenUnit
    int ScreenUnitCommand(int unit, engine::DeviceUnitCommand command, void* data) override;
    void ScreenDrawCells(int row, int column, const ScreenCell* cells, int count) override;
    void ScreenBlitRows(int first, int last) override;
    void ScreenCreateCaret(int style) override;
    void ScreenHideCaret() override;
    void ScreenSetCaretPos(int row, int column) override;
    int SetStatusPaneText(int pane, int reserved, const char* text) override;
    // Where status texts go (the frame's panes).
    void SetStatusSink(std::function<void(int pane, const char* text)> sink) { statusSink_ = std::move(sink); }

    // Frame commands carried out here.
    void Copy();
    void Paste();
    void OpenCalculator();
    void ClearHighlight();
    // A TCP unit has data (or has ended).
    void NetworkDataArrived(int unit);
    // The serial listener's message: reports line events, then reads up to
    // 1024 bytes of COM unit `unit` for the engine. 0 when the read was full
    // (the listener sends the message again), else 1.
    int SerialEventArrived(unsigned eventMask, int unit);
    // The caret follows the cursor once the event queue is empty.
    void ScheduleCaretUpdate();

    const ScreenRenderer& Renderer() const { return renderer_; }
    int HighlightCount() const { return highlightCount_; }
    QRect CaretRect() const { return caretRect_; }
    bool CaretShown() const { return !caretHidden_; }
    int CaretRepaints() const { return caretRepaints_; }
    struct Range {
        int row1 = 0, column1 = 0, row2 = 0, column2 = 0;
        bool valid = false;
    };
    Range CopyRange() const { return copyRange_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void SendWords(const std::vector<std::uint16_t>& words);
    void ClearAndRedraw(int top, int bottom);
    void UpdateSelection(int column, int row);
    void ShowPopupMenu(const QPoint& globalPosition);
    void BlinkCaret();
    void RepaintCaret(const QRect& old);

    SessionParams* record_;
    ITerminalEngine* engine_ = nullptr;
    ScreenRenderer renderer_;
    CharacterMap characterMap_;
    std::string characterMapPath_;
    std::function<void(int)> commandHandler_;
    std::function<void(int, const char*)> statusSink_;
    std::function<int()> loadExitHotkey_;
    std::function<void()> requestClose_;
    std::unique_ptr<KeyTranslator> translator_;
    std::unique_ptr<QtKeyInput> keyInput_;

    // Caret: style bits 0 steady, 1 underline, 2 hidden.
    int caretStyle_ = 0;
    bool caretHidden_ = true;
    bool caretBlinkOn_ = true;
    bool caretExists_ = false;
    QRect caretRect_;
    int caretRow_ = 0, caretColumn_ = 0;
    int caretRepaints_ = 0;
    QTimer caretBlink_;
    QTimer idleCaret_;

    // Rows the engine has blitted wait for the next frame: a host flooding
    // the view makes it show at most one frame per frame time, each row
    // drawn once in it, however often the engine redraws in between.
    void ShowWaitingRows();
    QRect waitingRows_;
    QTimer frameTimer_;
    QElapsedTimer sinceFrame_;

    // Mouse selection.
    bool dragging_ = false;
    int anchorRow_ = 0, anchorColumn_ = 0;
    int currentRow_ = 0, currentColumn_ = 0;
    Range marked_;
    Range copyRange_;
    int highlightCount_ = 0;
};

}  // namespace kelvara::app
