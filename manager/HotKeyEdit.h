// The key-capture box of the function-key page: key presses become the
// suite's key words through the terminal's own key translation, and are
// handed to the page instead of being typed. Escape, Enter and Backspace are
// captured as keys themselves, so they neither close the sheet nor edit.
#pragma once

#include <QLineEdit>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kelvara::keyboard {
class KeyTranslator;
class QtKeyInput;
}  // namespace kelvara::keyboard

namespace kelvara::manager {

// The key-word bits a stored binding keeps: the key code and Shift, Ctrl
// and Alt. Caps Lock (0x800) and the state bits above it are dropped.
constexpr std::uint16_t kCapturedKeyBits = 0x7FF;

class CHotKeyEdit : public QLineEdit {
public:
    using KeyWordHandler = std::function<void(std::uint16_t keyWord)>;
    // closeHotkey: the edited connection's close hot key (a letter, 0 none),
    // asked at the first key press; requestClose: Ctrl+Alt and that key.
    CHotKeyEdit(QWidget* parent, std::function<int()> closeHotkey, std::function<void()> requestClose);
    ~CHotKeyEdit() override;

    void SetKeyWordHandler(KeyWordHandler handler) { handler_ = std::move(handler); }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void Deliver(const std::vector<std::uint16_t>& words);

    std::unique_ptr<keyboard::KeyTranslator> translator_;
    std::unique_ptr<keyboard::QtKeyInput> input_;
    KeyWordHandler handler_;
};

}  // namespace kelvara::manager
