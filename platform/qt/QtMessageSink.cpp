/*
 * Turns a message-box request (GBK text and caption, style bits, owner pointer) into a modal
 * QMessageBox on the UI thread and maps the pressed button to an answer code. Show copies the
 * strings into a closure and hands it to the bridge's blocking call, with StopAnswer as the answer
 * if the bridge cannot run it. On the UI thread the closure resolves the owner among the live
 * widgets, builds the box from the style's icon and button bits, widens it to its caption and runs
 * it.
 */
#include "platform/qt/QtMessageSink.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <string>

#include "platform/qt/QtBoxWidth.h"
#include "platform/qt/QtText.h"
#include "platform/qt/QtUiBridge.h"

namespace kelvara::platform {
namespace {

QMessageBox::Icon IconForStyle(unsigned style) {
    // Only the icon bits of style count; any other value gives a box without an icon.
    switch (style & kMbIconMask) {
        case kMbIconError: return QMessageBox::Critical;
        case kMbIconQuestion: return QMessageBox::Question;
        case kMbIconWarning: return QMessageBox::Warning;
        case kMbIconInformation: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

struct ButtonSet {
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton escape;  // what closing the box answers
};

ButtonSet ButtonsForStyle(unsigned style) {
    // Only the button bits count; any unlisted value gives a single OK button, which is then also
    // the escape answer.
    switch (style & kMbButtonMask) {
        case kMbOkCancel: return {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel};
        case kMbAbortRetryIgnore:
            return {QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Abort};
        case kMbYesNoCancel: return {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel};
        case kMbYesNo: return {QMessageBox::Yes | QMessageBox::No, QMessageBox::No};
        case kMbRetryCancel: return {QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Cancel};
        default: return {QMessageBox::Ok, QMessageBox::Ok};
    }
}

// Takes an int because exec returns one; any value that is not a listed button answers Cancel.
int AnswerForButton(int button) {
    switch (button) {
        case QMessageBox::Ok: return kIdOk;
        case QMessageBox::Cancel: return kIdCancel;
        case QMessageBox::Abort: return kIdAbort;
        case QMessageBox::Retry: return kIdRetry;
        case QMessageBox::Ignore: return kIdIgnore;
        case QMessageBox::Yes: return kIdYes;
        case QMessageBox::No: return kIdNo;
        default: return kIdCancel;
    }
}

// The owner a worker named may have gone meanwhile; it is looked up among
// the live widgets on the UI thread (a pointer compared, never followed).
QWidget* LiveWidget(void* owner) {
    if (!owner) return nullptr;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget == owner) return widget;
    }
    return nullptr;
}

}  // namespace

QtMessageSink::QtMessageSink() : bridge_(std::make_unique<QtUiBridge>()) {}

QtMessageSink::~QtMessageSink() = default;

// The escape button of the style, as an answer: a Yes/No style gives No, which maps to kIdNo.
int QtMessageSink::StopAnswer(unsigned style) {
    return AnswerForButton(ButtonsForStyle(style).escape);
}

int QtMessageSink::ShowOnUiThread(std::string_view text, std::string_view caption, unsigned style,
                                  QWidget* owner) {
    const ButtonSet set = ButtonsForStyle(style);
    QMessageBox box(IconForStyle(style), FromGbk(caption), FromGbk(text), set.buttons, owner);
    // Escape then answers with the same button that StopAnswer reports for this style.
    box.setEscapeButton(set.escape);
    WidenToCaption(box);
    if (style & kMbSetForeground) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Showing, raising and activating before exec brings the box to the front with focus; exec
    // then blocks in its own event loop until a button closes it.
    box.show();
    box.raise();
    box.activateWindow();
    return AnswerForButton(box.exec());
}

int QtMessageSink::Show(std::string_view text, std::string_view caption, unsigned style, void* owner) {
    // The work holds its own copies: a closing bridge may answer the caller,
    // which then returns, while the box is still being made.
    return bridge_->CallBlocking(
        [textCopy = std::string(text), captionCopy = std::string(caption), style, owner] {
            return ShowOnUiThread(textCopy, captionCopy, style, LiveWidget(owner));
        },
        StopAnswer(style));
}

}  // namespace kelvara::platform
