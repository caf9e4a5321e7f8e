// Limits an edit box to a number of GBK bytes (a Chinese character counts
// two), the unit in which the record's text fields are sized. Text with a
// character that has no GBK form is refused too: it could not be stored.
#pragma once

#include <QValidator>

namespace kelvara::manager {

class GbkLengthValidator : public QValidator {
public:
    GbkLengthValidator(int maxBytes, QObject* parent);
    State validate(QString& input, int& position) const override;
    int MaxBytes() const { return maxBytes_; }

private:
    int maxBytes_;
};

// Bytes of the text in GBK; -1 when a character has no GBK form.
int GbkByteLength(const QString& text);

}  // namespace kelvara::manager
