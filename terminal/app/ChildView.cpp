/*
 * Terminal view widget that the engine draws through. Screen* calls draw cells into the renderer's
 * surface, collect changed rows for at most one repaint per frame, and place a caret that
 * paintEvent XORs over the copied surface. Key and input-method events go through the translator
 * and QtKeyInput and reach the engine as words. A mouse drag marks a range through the engine; on
 * release that range is kept for Copy. After input or incoming serial or network data, a
 * zero-delay single-shot timer asks the engine for the caret position. engine_ may be null, and
 * each path checks it.
 */
#include "terminal/app/ChildView.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/qt/QtText.h"
#include "terminal/app/CalculatorDialog.h"
#include "terminal/engine/road/GlyphFiles.h"

namespace kelvara::app {
namespace {

// Bits of the caret style: steady stops the blink timer, underline makes a caret 2 pixels high at
// the bottom of the cell, and hidden keeps ScreenSetCaretPos from showing it.
constexpr int kCaretSteadyBit = 0x01;
constexpr int kCaretUnderlineBit = 0x02;
constexpr int kCaretHiddenBit = 0x04;
constexpr int kUnderlineCaretHeight = 2;
constexpr int kDefaultBlinkMilliseconds = 600;
constexpr qint64 kFrameMilliseconds = 16;  // about 60 frames a second

bool ReadingOrderBefore(int rowA, int columnA, int rowB, int columnB) {
    // Equal positions count as "before", so a one-cell drag keeps the anchor as both ends of the
    // range.
    return rowA < rowB || (rowA == rowB && columnA <= columnB);
}

// Converts text for the host character by character; characters without a
// GBK form are left out rather than losing the whole paste.
std::string ToGbkDroppingUnknown(const QString& text) {
    std::string bytes;
    for (const QChar& character : text) {
        bool ok = false;
        const std::string one = platform::ToGbk(QString(character), &ok);
        if (ok) bytes += one;
    }
    return bytes;
}

// A terminal ends a typed line with CR: CR LF and a lone LF from the
// clipboard become CR (a lone CR stays).
QString WithTerminalLineEnds(QString text) {
    // CR LF must be replaced first; replacing LF first would turn "\r\n" into "\r\r" and send two
    // line ends.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    return text;
}

}  // namespace

CChildView::CChildView(SessionParams* record, QWidget* parent)
    : QWidget(parent), record_(record), renderer_(record) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    // Without mouse tracking, mouseMoveEvent arrives only while a button is held, which is all the
    // drag selection needs.
    setMouseTracking(false);
    setCursor(Qt::ArrowCursor);
    // The map file is read lazily, the first time the renderer calls this loader; with an empty
    // path the map stays empty.
    renderer_.SetCharacterMap(&characterMap_, [this] {
        if (!characterMapPath_.empty()) characterMap_.LoadOnce(characterMapPath_);
    });
    // Builds the translator and key input with no hotkey source and no close handler, so keyInput_
    // is never null in the key handlers.
    SetExitHotkey({}, {});
    const int flash = QApplication::cursorFlashTime();
    // Each timeout toggles the caret, so half the platform's flash time gives one full cycle per
    // flash period, or 300 ms per toggle when the platform reports none.
    caretBlink_.setInterval(flash > 0 ? flash / 2 : kDefaultBlinkMilliseconds / 2);
    connect(&caretBlink_, &QTimer::timeout, this, [this] { BlinkCaret(); });
    idleCaret_.setSingleShot(true);
    // A zero interval runs once the event loop is idle, after pending events, and
    // ScheduleCaretUpdate starts it only when not already running, so a burst of input asks the
    // engine once.
    idleCaret_.setInterval(0);
    connect(&idleCaret_, &QTimer::timeout, this, [this] {
        if (engine_) engine_->UpdateCaretPosition();
    });
    frameTimer_.setSingleShot(true);
    frameTimer_.setTimerType(Qt::PreciseTimer);
    connect(&frameTimer_, &QTimer::timeout, this, [this] { ShowWaitingRows(); });
}

CChildView::~CChildView() = default;

void CChildView::SetExitHotkey(std::function<int()> load, std::function<void()> requestClose) {
    loadExitHotkey_ = std::move(load);
    requestClose_ = std::move(requestClose);
    // The lambdas read the members when called. keyInput_ keeps a reference to *translator_, so
    // the translator is made first and both are replaced together.
    translator_ = std::make_unique<KeyTranslator>(
        [this] { return loadExitHotkey_ ? loadExitHotkey_() : 0; },
        [this] {
            if (requestClose_) requestClose_();
        });
    keyInput_ = std::make_unique<QtKeyInput>(*translator_);
}

// ---------------------------------------------------------------------------
// Screen unit

int CChildView::ScreenUnitCommand(int, engine::DeviceUnitCommand command, void* data) {
    // Every command reports success, including the ones not handled.
    switch (command) {
        case engine::UNIT_SETUP: {
            // The colours reach the frame's copy of the record, which the
            // renderer reads, and the whole screen is drawn again.
            if (data) {
                const auto* block = static_cast<const engine::ColourSchemeBlock*>(data);
                record_->ColorMode = block->colorMode;
                record_->ForegroundColor = static_cast<std::uint32_t>(block->foreground);
                record_->BackgroundColor = static_cast<std::uint32_t>(block->background);
            }
            ClearAndRedraw(0, height());
            return 1;
        }
        case engine::UNIT_INIT:
            // The printer's glyph files lie beside the program.
            engine::OpenGlyphFontFiles(platform::ProgramDir());
            return 1;
        case engine::UNIT_CLOSE_ALL:
            renderer_.Release();
            return 1;
        default:
            return 1;
    }
}

void CChildView::ScreenDrawCells(int row, int column, const ScreenCell* cells, int count) {
    ScreenHideCaret();
    renderer_.DrawCells(row, column, cells, count);
}

void CChildView::ScreenBlitRows(int first, int last) {
    if (!renderer_.HasSurface()) return;
    waitingRows_ |= renderer_.RowsRect(first, last);
    if (frameTimer_.isActive()) return;
    // A blit after a quiet spell (a typed key's echo) shows at once.
    const qint64 since = sinceFrame_.isValid() ? sinceFrame_.elapsed() : kFrameMilliseconds;
    // The frame waits for whatever is left of 16 ms since the last one: a blit 5 ms after a frame
    // waits 11 ms, one 20 ms after waits max(0, -4) = 0, and the first blit ever waits 0.
    frameTimer_.start(static_cast<int>(std::max<qint64>(0, kFrameMilliseconds - since)));
}

void CChildView::ShowWaitingRows() {
    // The next frame's delay is measured from this repaint.
    sinceFrame_.restart();
    update(waitingRows_);
    waitingRows_ = QRect();
}

void CChildView::ScreenCreateCaret(int style) {
    // -1 keeps the previous style, as resize and focus-in use it.
    if (style != -1) caretStyle_ = style;
    const QRect old = caretRect_;
    caretExists_ = true;
    // A new caret starts hidden, and the next ScreenSetCaretPos with a showing style reveals it at
    // its position.
    caretHidden_ = true;
    caretBlinkOn_ = true;
    const ScreenMetrics& m = renderer_.Metrics();
    const int caretHeight = (caretStyle_ & kCaretUnderlineBit) ? kUnderlineCaretHeight : m.cellHeight;
    caretRect_.setSize(QSize(m.cellWidth, caretHeight));
    if (caretStyle_ & kCaretSteadyBit) caretBlink_.stop();
    else caretBlink_.start();
    RepaintCaret(old);
}

void CChildView::ScreenHideCaret() {
    if (caretHidden_) return;
    caretHidden_ = true;
    RepaintCaret(caretRect_);
}

void CChildView::ScreenSetCaretPos(int row, int column) {
    if (!caretExists_) return;
    const ScreenMetrics& m = renderer_.Metrics();
    // Positions are 1-based; clamping keeps the caret inside the 25-row grid whatever the engine
    // passes.
    row = std::clamp(row, 1, kGridRows);
    column = std::clamp(column, 1, kGridColumns);
    QRect next = caretRect_;
    // The underline caret lies on the cell's last pixel rows, so on row 25
    // it stays inside the grid.
    const int y = (caretStyle_ & kCaretUnderlineBit) ? m.CellY(row) + m.cellHeight - kUnderlineCaretHeight
                                                     : m.CellY(row);
    next.moveTo(m.CellX(column), y);
    const bool show = !(caretStyle_ & kCaretHiddenBit);
    // Idle-time calls repeat the same position: nothing to repaint then.
    if (next == caretRect_ && show == !caretHidden_) return;
    const QRect old = caretRect_;
    caretRect_ = next;
    caretRow_ = row;
    caretColumn_ = column;
    caretHidden_ = !show;
    // Turning the blink phase on makes a moved caret visible at once rather than mid-blink.
    caretBlinkOn_ = true;
    RepaintCaret(old);
}

void CChildView::RepaintCaret(const QRect& old) {
    ++caretRepaints_;
    // The union repaints the old and new caret cells, so the XOR mark is erased at the old place
    // and drawn at the new one.
    update(old.united(caretRect_));
}

void CChildView::BlinkCaret() {
    caretBlinkOn_ = !caretBlinkOn_;
    // The phase toggles even while hidden, but nothing is repainted then.
    if (!caretHidden_) update(caretRect_);
}

int CChildView::SetStatusPaneText(int pane, int, const char* text) {
    if (!statusSink_) return 0;
    // The sink numbers panes from 1 (pane 0 becomes 1) and gets an empty text for null; without a
    // sink the call returns 0.
    statusSink_(pane + 1, text ? text : "");
    return 1;
}

// ---------------------------------------------------------------------------
// Painting and size

void CChildView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect area = event->rect();
    if (renderer_.HasSurface()) {
        // Only the damaged area is copied from the surface.
        painter.drawImage(area, renderer_.Surface(area), area);
    } else {
        painter.fillRect(area, Qt::black);
    }
    // XOR with white inverts the cell under the caret, and the next repaint without it restores
    // the colours; the caret is drawn only while the widget has focus.
    if (caretExists_ && !caretHidden_ && caretBlinkOn_ && hasFocus()) {
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.fillRect(caretRect_, Qt::white);
    }
}

void CChildView::ClearAndRedraw(int top, int bottom) {
    renderer_.ClearBand(top, bottom);
    const ScreenMetrics& m = renderer_.Metrics();
    // Pixel bands become 1-based rows, clamped to the grid: with 16-pixel cells, 0..400 gives rows
    // 1 to min(26, 25) = 25. The max(..., 1) avoids dividing by a zero cell height.
    const int first = std::max(top / std::max(m.cellHeight, 1) + 1, 1);
    const int last = std::min(bottom / std::max(m.cellHeight, 1) + 1, kGridRows);
    if (engine_ && first <= last) engine_->RedrawRows(first, last);
    update();
}

void CChildView::resizeEvent(QResizeEvent*) {
    renderer_.Resize(width(), height());
    // The caret is recreated so its size follows the new cell metrics.
    ScreenCreateCaret(-1);
    ClearAndRedraw(0, height());
    ScheduleCaretUpdate();
}

void CChildView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    ScreenCreateCaret(-1);
    ScheduleCaretUpdate();
}

void CChildView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // Losing focus removes the caret; focus-in recreates it hidden, and the idle update asks the
    // engine to place and show it again.
    caretExists_ = false;
    caretBlink_.stop();
    update(caretRect_);
}

void CChildView::ScheduleCaretUpdate() {
    if (!idleCaret_.isActive()) idleCaret_.start();
}

// ---------------------------------------------------------------------------
// Keyboard

void CChildView::SendWords(const std::vector<std::uint16_t>& words) {
    if (!engine_) return;
    for (std::uint16_t word : words) engine_->KeyWord(word);
    ScheduleCaretUpdate();
}

bool CChildView::event(QEvent* event) {
    // Tab and Backtab go to the host, not to focus changes.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::event(event);
}

void CChildView::keyPressEvent(QKeyEvent* event) {
    event->accept();
    // Typing removes the selection highlight, but copyRange_ is kept.
    ClearHighlight();
    SendWords(keyInput_->KeyPress(*event));
}

void CChildView::keyReleaseEvent(QKeyEvent* event) {
    event->accept();
    SendWords(keyInput_->KeyRelease(*event));
}

void CChildView::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty()) SendWords(keyInput_->CommitText(event->commitString()));
    event->accept();
}

QVariant CChildView::inputMethodQuery(Qt::InputMethodQuery query) const {
    // The input method's candidate window is placed at the caret cell.
    if (query == Qt::ImCursorRectangle) return caretRect_;
    if (query == Qt::ImEnabled) return true;
    return QWidget::inputMethodQuery(query);
}

// ---------------------------------------------------------------------------
// Mouse selection

void CChildView::ClearHighlight() {
    // The engine is asked to unmark only while something counts as highlighted.
    if (highlightCount_ != 0 && engine_ && marked_.valid) {
        engine_->UnmarkSelection(marked_.row1, marked_.column1, marked_.row2, marked_.column2);
    }
    if (highlightCount_ != 0) highlightCount_ = 0;
    // The count is reset and the range forgotten even without an engine, so a later drag starts
    // fresh.
    marked_.valid = false;
}

void CChildView::UpdateSelection(int column, int row) {
    currentColumn_ = std::clamp(column, 1, kGridColumns);
    currentRow_ = std::clamp(row, 1, kGridRows);
    Range next;
    // The range is stored in reading order, row1/column1 first, whichever way the pointer moved
    // from the anchor.
    if (ReadingOrderBefore(anchorRow_, anchorColumn_, currentRow_, currentColumn_)) {
        next = {anchorRow_, anchorColumn_, currentRow_, currentColumn_, true};
    } else {
        next = {currentRow_, currentColumn_, anchorRow_, anchorColumn_, true};
    }
    // An unchanged range skips both engine calls, as repeated move events over one cell would
    // otherwise unmark and mark it again.
    if (marked_.valid && next.row1 == marked_.row1 && next.column1 == marked_.column1 && next.row2 == marked_.row2 &&
        next.column2 == marked_.column2) {
        return;
    }
    if (engine_) {
        // What the engine unmarks and marks again keeps the count right
        // whichever way the range moved.
        if (marked_.valid) {
            highlightCount_ -= engine_->UnmarkSelection(marked_.row1, marked_.column1, marked_.row2, marked_.column2);
        }
        highlightCount_ += engine_->MarkSelection(next.row1, next.column1, next.row2, next.column2);
    }
    marked_ = next;
}

void CChildView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        ShowPopupMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    ClearHighlight();
    const ScreenMetrics& m = renderer_.Metrics();
    const QPoint p = event->position().toPoint();
    const int column = m.ColumnAt(p.x()), row = m.RowAt(p.y());
    // Presses in the top or left margin start no drag.
    if (p.x() < m.leftMargin || p.y() < m.topMargin) return;
    if (column >= 1 && column <= kGridColumns && row >= 1 && row <= kGridRows) {
        dragging_ = true;
        anchorColumn_ = currentColumn_ = column;
        anchorRow_ = currentRow_ = row;
    }
}

void CChildView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    const ScreenMetrics& m = renderer_.Metrics();
    const QPoint p = event->position().toPoint();
    // Raising the point to the margins maps a pointer above or left of the grid to the first row
    // or column; UpdateSelection clamps the other sides.
    UpdateSelection(m.ColumnAt(std::max(p.x(), m.leftMargin)), m.RowAt(std::max(p.y(), m.topMargin)));
}

void CChildView::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    const ScreenMetrics& m = renderer_.Metrics();
    const QPoint p = event->position().toPoint();
    const int column = m.ColumnAt(p.x()), row = m.RowAt(p.y());
    const bool inside = p.x() >= m.leftMargin && p.y() >= m.topMargin && column >= 1 && column <= kGridColumns &&
                        row >= 1 && row <= kGridRows;
    // Outside the grid the last cell the pointer was over counts.
    UpdateSelection(inside ? column : currentColumn_, inside ? row : currentRow_);
    // The range is kept apart from marked_, so Copy still works after the highlight is cleared by
    // a key or by the popup menu.
    copyRange_ = marked_;
    dragging_ = false;
}

void CChildView::ShowPopupMenu(const QPoint& globalPosition) {
    QMenu menu(window());
    const struct {
        const char16_t* label;
        int command;
    } items[] = {
        {u"联    机", kCommandConnect},       {u"断    开", kCommandDisconnect}, {u"复    制", kCommandCopy},
        {u"粘    贴", kCommandPaste},         {u"Windows 计算器", kCommandSystemCalculator},
    };
    for (const auto& item : items) {
        QAction* action = menu.addAction(QString::fromUtf16(item.label));
        const int command = item.command;
        // Each item only passes its command to commandHandler_; with no handler set the menu does
        // nothing.
        connect(action, &QAction::triggered, this, [this, command] {
            if (commandHandler_) commandHandler_(command);
        });
    }
    menu.exec(globalPosition);
    // The highlight goes when the menu closes, whatever was chosen; a Copy command still reads
    // copyRange_.
    ClearHighlight();
}

// ---------------------------------------------------------------------------
// Commands

void CChildView::Copy() {
    std::string text;
    if (copyRange_.valid && engine_) {
        text = engine_->CopySelectionText(copyRange_.row1, copyRange_.column1, copyRange_.row2, copyRange_.column2);
    }
    QApplication::clipboard()->setText(platform::FromGbk(text));
}

void CChildView::Paste() {
    const QString text = QApplication::clipboard()->text();
    if (text.isEmpty() || !engine_) return;
    // Line ends are made CR before the text is converted to GBK.
    engine_->SendText(ToGbkDroppingUnknown(WithTerminalLineEnds(text)));
    ScheduleCaretUpdate();
}

void CChildView::OpenCalculator() {
    CDlgcalculator dialog(this);
    // The dialog is modal; exec returns only when it closes.
    dialog.exec();
}

int CChildView::SerialEventArrived(unsigned eventMask, int unit) {
    // Line events are only reported; the data is read all the same.
    static const struct {
        unsigned bit;
        const char* text;
    } kEvents[] = {
        {0x40, "Break detected on input."},     {0x80, "A line-status error occurred."},
        {0x02, "Event character has been received."}, {0x100, "Ring detected"},
        {0x04, "All data is send"},
    };
    for (const auto& event : kEvents) {
        // One modal message box appears per set bit, before any data is read.
        if (eventMask & event.bit) platform::ShowMessageBox(event.text, "Kelvara", platform::kMbOk, this);
    }
    constexpr unsigned kCharactersReceived = 0x01;
    constexpr int kSerialPieceSize = 1024;
    // Without the characters-received bit or an engine, 1 is returned and nothing is read.
    if (!(eventMask & kCharactersReceived) || !engine_) return 1;
    std::uint8_t piece[kSerialPieceSize];
    const int read = engine_->ReadSerial(unit, piece, kSerialPieceSize);
    if (read > 0) engine_->SerialData(unit, piece, std::min(read, kSerialPieceSize));
    ScheduleCaretUpdate();
    // 0 is returned only when the read filled the whole 1024-byte piece, 1 otherwise, including a
    // failed or empty read.
    return read == kSerialPieceSize ? 0 : 1;
}

void CChildView::NetworkDataArrived(int unit) {
    if (engine_) engine_->NetworkDataArrived(unit);
    ScheduleCaretUpdate();
}

}  // namespace kelvara::app
