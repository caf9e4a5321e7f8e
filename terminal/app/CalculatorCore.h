// The built-in calculator's arithmetic: fixed-point decimal registers of 20
// integer and 18 fraction digits (the 20th integer digit must stay 0, so 19
// integer digits can be typed or computed), evaluated left to right as the
// keys arrive. Independent of any window.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kelvara::app {

// One register: 38 decimal digits, least significant first (index 0 is the
// 18th fraction digit, index 18 the units digit), and a sign.
struct CalcRegister {
    static constexpr int kFractionDigits = 18;
    static constexpr int kIntegerDigits = 20;
    static constexpr int kDigits = kFractionDigits + kIntegerDigits;
    std::array<std::uint8_t, kDigits> digits{};
    bool negative = false;

    bool IsZero() const;
    void Clear() { *this = CalcRegister(); }
};

enum CalcOperation : int { kCalcDivide = 0, kCalcMultiply = 1, kCalcSubtract = 2, kCalcAdd = 3, kCalcPercent = 4 };

// Key codes of the dispatcher beside the printable ones.
constexpr int kCalcKeyEnter = 13;
constexpr int kCalcKeyBackspace = 14;

class CalculatorCore {
public:
    static constexpr int kMaxTypedIntegerDigits = 19;
    static constexpr int kMaxTypedFractionDigits = 18;
    static constexpr int kDisplayWidth = 34;

    // Opening the dialog: everything cleared.
    void Reset();

    // '0'-'9', '.', '+', '-', '*', '/', '%', '=' or 13, 14 (backspace);
    // anything else is ignored.
    void Key(int code);
    void Feed(const std::string& keys) {
        for (char c : keys) Key(static_cast<unsigned char>(c));
    }

    // The "C" button.
    void ClearAll();
    // The "1/x" and "Sqrt" buttons: the shown value is replaced by its
    // reciprocal or square root, which becomes the accumulator with nothing
    // pending. A zero reciprocal or a negative root shows "Err".
    void Reciprocal();
    void SquareRoot();

    // The display text right-aligned in 34 characters; shows "Err" once
    // after an error (the error is then forgotten and the value is 0).
    std::string TakeDisplayText();
    // The shown value without padding and without consuming an error.
    std::string ShownValue() const;

private:
    void Digit(int digit);
    void DecimalPoint();
    void Operator(CalcOperation op);
    void Equals();
    void Backspace();
    void CompleteEntry();
    bool Perform();  // A op E into E; false on overflow or division by zero
    void SetError();
    const CalcRegister& Shown() const { return entryInProgress_ ? entry_ : accumulator_; }

    CalcRegister entry_;
    CalcRegister accumulator_;
    bool operationPending_ = false;
    bool pointTyped_ = false;
    bool error_ = false;
    bool entryInProgress_ = false;
    int integerDigits_ = 0;
    int fractionDigits_ = 0;
    CalcOperation pending_ = kCalcAdd;
};

// Register arithmetic (exposed for tests). Each returns false on overflow
// (a result needing the 20th integer digit) or division by zero; results are
// truncated to 18 fraction digits, never rounded.
bool CalcAdd(const CalcRegister& a, const CalcRegister& b, CalcRegister& result);
bool CalcSubtract(const CalcRegister& a, const CalcRegister& b, CalcRegister& result);
bool CalcMultiply(const CalcRegister& a, const CalcRegister& b, CalcRegister& result);
bool CalcDivide(const CalcRegister& a, const CalcRegister& b, CalcRegister& result);
bool CalcSquareRoot(const CalcRegister& a, CalcRegister& result);
// Text of a register: "-", the integer digits, and the fraction digits
// without trailing zeros but at least `minimumFractionDigits` of them.
std::string CalcFormat(const CalcRegister& value, int minimumFractionDigits = 0);

}  // namespace kelvara::app
