/*
 * A fixed-point decimal calculator driven one key at a time. A CalcRegister holds kDigits digits,
 * least significant first, with the lowest kFractionDigits as the fraction, plus a sign. Each
 * arithmetic function works on unbounded digit vectors, computes exactly, truncates to the
 * fraction width and converts back, and fails when the result does not fit. CalculatorCore keeps
 * the typed entry, the accumulator and one pending operation. An operator or equals key applies
 * that operation, and any failure clears everything and shows Err.
 */
#include "terminal/app/CalculatorCore.h"

#include <algorithm>
#include <vector>

namespace kelvara::app {
namespace {

// Unsigned decimal numbers of any length, least significant digit first,
// without leading (high) zeros. The registers are converted to these for
// the arithmetic and back, so that no step can lose a digit silently.
using Digits = std::vector<std::uint8_t>;

// Removes high zeros, so zero is the empty vector and Compare can decide by length.
void Trim(Digits& d) {
    while (!d.empty() && d.back() == 0) d.pop_back();
}

Digits FromRegister(const CalcRegister& r) {
    Digits d(r.digits.begin(), r.digits.end());
    Trim(d);
    return d;
}

// False when the magnitude needs the 20th integer digit.
bool ToRegister(const Digits& d, bool negative, CalcRegister& r) {
    // Refuses a magnitude as long as the register, so the highest digit always stays zero. On
    // refusal, r is left untouched.
    if (static_cast<int>(d.size()) >= CalcRegister::kDigits) return false;
    r.Clear();
    std::copy(d.begin(), d.end(), r.digits.begin());
    // A zero result is never negative, so 5 + (-5) gives plain 0.
    r.negative = negative && !d.empty();
    return true;
}

int Compare(const Digits& a, const Digits& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

Digits Add(const Digits& a, const Digits& b) {
    Digits out;
    int carry = 0;
    // Keeps going while a carry remains: 99 + 1 gives 0, 0 with a carry, then the carry becomes a
    // new top digit, giving 100.
    for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
        const int sum = carry + (i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0);
        out.push_back(static_cast<std::uint8_t>(sum % 10));
        carry = sum / 10;
    }
    Trim(out);
    return out;
}

// a - b for a >= b.
Digits Subtract(const Digits& a, const Digits& b) {
    Digits out(a);
    int borrow = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        int value = out[i] - borrow - (i < b.size() ? b[i] : 0);
        borrow = value < 0;
        if (borrow) value += 10;
        out[i] = static_cast<std::uint8_t>(value);
    }
    Trim(out);
    return out;
}

Digits Multiply(const Digits& a, const Digits& b) {
    if (a.empty() || b.empty()) return {};
    // First sums every digit product into its column, then the carry loops turn the column sums
    // into single digits.
    std::vector<int> wide(a.size() + b.size(), 0);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j) wide[i + j] += a[i] * b[j];
    Digits out;
    int carry = 0;
    for (int value : wide) {
        value += carry;
        out.push_back(static_cast<std::uint8_t>(value % 10));
        carry = value / 10;
    }
    while (carry) {
        out.push_back(static_cast<std::uint8_t>(carry % 10));
        carry /= 10;
    }
    Trim(out);
    return out;
}

// factor must be 0 to 9, because it becomes one digit.
Digits MultiplySmall(const Digits& a, int factor) { return Multiply(a, Digits{static_cast<std::uint8_t>(factor)}); }

// Drops the lowest `count` digits (truncation).
Digits ShiftDown(const Digits& a, int count) {
    if (static_cast<int>(a.size()) <= count) return {};
    return Digits(a.begin() + count, a.end());
}

Digits ShiftUp(const Digits& a, int count) {
    if (a.empty()) return {};
    Digits out(static_cast<std::size_t>(count), 0);
    out.insert(out.end(), a.begin(), a.end());
    return out;
}

// Long division, one quotient digit at a time, remainder dropped.
Digits Divide(const Digits& dividend, const Digits& divisor) {
    Digits quotient(dividend.size(), 0);
    Digits remainder;
    for (std::size_t i = dividend.size(); i-- > 0;) {
        // Brings down the next digit: remainder times ten plus dividend[i]. Trim drops a zero
        // brought into an empty remainder.
        remainder.insert(remainder.begin(), dividend[i]);
        Trim(remainder);
        int digit = 0;
        while (Compare(remainder, divisor) >= 0) {
            remainder = Subtract(remainder, divisor);
            ++digit;
        }
        quotient[i] = static_cast<std::uint8_t>(digit);
    }
    Trim(quotient);
    return quotient;
}

// Integer square root, digit pair by digit pair.
Digits SquareRootDigits(const Digits& value) {
    Digits padded(value);
    // A high zero makes the length even, so the digits split into pairs from the top.
    if (padded.size() % 2) padded.push_back(0);
    Digits root;       // the root so far
    Digits remainder;  // what is left of the pairs taken so far
    for (std::size_t i = padded.size(); i >= 2; i -= 2) {
        remainder = Add(ShiftUp(remainder, 2), Digits{padded[i - 2], padded[i - 1]});
        Trim(remainder);
        // Largest x with (20 * root + x) * x <= remainder.
        const Digits twentyRoot = ShiftUp(MultiplySmall(root, 2), 1);
        int x = 9;
        Digits trial;
        for (; x > 0; --x) {
            trial = MultiplySmall(Add(twentyRoot, Digits{static_cast<std::uint8_t>(x)}), x);
            // For 144: the pair 01 gives x = 1, remainder 0, root 1. The pair 44 gives twentyRoot
            // 20 and x = 2, since 22 × 2 = 44, so root is 12.
            if (Compare(trial, remainder) <= 0) break;
        }
        if (x > 0) remainder = Subtract(remainder, trial);
        root = Add(ShiftUp(root, 1), x ? Digits{static_cast<std::uint8_t>(x)} : Digits{});
        if (i == 2) break;
    }
    return root;
}

}  // namespace

bool CalcRegister::IsZero() const {
    return std::all_of(digits.begin(), digits.end(), [](std::uint8_t d) { return d == 0; });
}

bool CalcAdd(const CalcRegister& a, const CalcRegister& b, CalcRegister& result) {
    const Digits x = FromRegister(a), y = FromRegister(b);
    if (a.negative == b.negative) return ToRegister(Add(x, y), a.negative, result);
    // Different signs: the larger magnitude decides the sign.
    if (Compare(x, y) >= 0) return ToRegister(Subtract(x, y), a.negative, result);
    return ToRegister(Subtract(y, x), b.negative, result);
}

bool CalcSubtract(const CalcRegister& a, const CalcRegister& b, CalcRegister& result) {
    CalcRegister negated = b;
    negated.negative = !b.negative;
    return CalcAdd(a, negated, result);
}

bool CalcMultiply(const CalcRegister& a, const CalcRegister& b, CalcRegister& result) {
    // The exact product carries twice kFractionDigits fraction digits. Dropping kFractionDigits of
    // them restores the scale and truncates the magnitude.
    const Digits product = ShiftDown(Multiply(FromRegister(a), FromRegister(b)), CalcRegister::kFractionDigits);
    return ToRegister(product, a.negative != b.negative, result);
}

bool CalcDivide(const CalcRegister& a, const CalcRegister& b, CalcRegister& result) {
    const Digits divisor = FromRegister(b);
    if (divisor.empty()) return false;
    // Scaling the dividend first lets the quotient keep kFractionDigits fraction digits: 1 / 3
    // gives 0.333…, cut at the last fraction digit.
    const Digits quotient = Divide(ShiftUp(FromRegister(a), CalcRegister::kFractionDigits), divisor);
    return ToRegister(quotient, a.negative != b.negative, result);
}

bool CalcSquareRoot(const CalcRegister& a, CalcRegister& result) {
    // Negative zero is let through.
    if (a.negative && !a.IsZero()) return false;
    // sqrt(v * 10^18) * 10^9 = sqrt(v * 10^36): the root keeps 18 fraction digits.
    const Digits root = SquareRootDigits(ShiftUp(FromRegister(a), CalcRegister::kFractionDigits));
    return ToRegister(root, false, result);
}

std::string CalcFormat(const CalcRegister& value, int minimumFractionDigits) {
    std::string text;
    if (value.negative) text += '-';
    int top = CalcRegister::kDigits - 1;
    while (top > CalcRegister::kFractionDigits && value.digits[top] == 0) --top;
    for (int i = top; i >= CalcRegister::kFractionDigits; --i) text += static_cast<char>('0' + value.digits[i]);
    int lowest = 0;  // lowest fraction digit shown
    while (lowest < CalcRegister::kFractionDigits && value.digits[lowest] == 0) ++lowest;
    // Trailing fraction zeros are dropped unless the minimum asks for them: 2.5 prints as 2.5, and
    // with a minimum of 3 as 2.500.
    const int shownFraction = std::max(CalcRegister::kFractionDigits - lowest, minimumFractionDigits);
    if (shownFraction > 0) {
        text += '.';
        for (int k = 0; k < shownFraction; ++k)
            text += static_cast<char>('0' + value.digits[CalcRegister::kFractionDigits - 1 - k]);
    }
    return text;
}

void CalculatorCore::Reset() { ClearAll(); }

void CalculatorCore::ClearAll() {
    entry_.Clear();
    accumulator_.Clear();
    operationPending_ = false;
    pointTyped_ = false;
    error_ = false;
    entryInProgress_ = false;
    integerDigits_ = 0;
    fractionDigits_ = 0;
    pending_ = kCalcAdd;
}

void CalculatorCore::SetError() {
    ClearAll();
    error_ = true;
}

void CalculatorCore::Key(int code) {
    if (code >= '0' && code <= '9') return Digit(code - '0');
    switch (code) {
        case '.': return DecimalPoint();
        case '+': return Operator(kCalcAdd);
        case '-': return Operator(kCalcSubtract);
        case '*': return Operator(kCalcMultiply);
        case '/': return Operator(kCalcDivide);
        case '%': return Operator(kCalcPercent);
        case '=':
        case kCalcKeyEnter: return Equals();
        case kCalcKeyBackspace: return Backspace();
        default: return;
    }
}

void CalculatorCore::Digit(int digit) {
    entryInProgress_ = true;
    if (pointTyped_) {
        // A 19th fraction digit has no place: it is refused, never moved
        // into the integer part.
        if (fractionDigits_ >= kMaxTypedFractionDigits) return;
        // The n-th typed fraction digit goes n places below the units; the first lands at tenths.
        entry_.digits[CalcRegister::kFractionDigits - 1 - fractionDigits_] = static_cast<std::uint8_t>(digit);
        ++fractionDigits_;
        return;
    }
    if (integerDigits_ >= kMaxTypedIntegerDigits) return;
    // Shifts the integer part up one place and puts the new digit at the units, so typing 1 then 2
    // gives 12. Leading zeros count toward the limit too.
    for (int i = CalcRegister::kDigits - 1; i > CalcRegister::kFractionDigits; --i) entry_.digits[i] = entry_.digits[i - 1];
    entry_.digits[CalcRegister::kFractionDigits] = static_cast<std::uint8_t>(digit);
    ++integerDigits_;
}

void CalculatorCore::DecimalPoint() {
    entryInProgress_ = true;
    pointTyped_ = true;
}

bool CalculatorCore::Perform() {
    CalcRegister result;
    bool ok = false;
    // entryInProgress_ is cleared even on failure, and entry_ then keeps the typed value.
    switch (pending_) {
        case kCalcAdd: ok = CalcAdd(accumulator_, entry_, result); break;
        case kCalcSubtract: ok = CalcSubtract(accumulator_, entry_, result); break;
        case kCalcMultiply: ok = CalcMultiply(accumulator_, entry_, result); break;
        case kCalcDivide: ok = CalcDivide(accumulator_, entry_, result); break;
        case kCalcPercent: {
            CalcRegister hundred;
            // hundred is 100. The sequence 200 % 15 = gives 200 × 15 / 100 = 30, and the product
            // itself must fit.
            hundred.digits[CalcRegister::kFractionDigits + 2] = 1;
            CalcRegister product;
            ok = CalcMultiply(accumulator_, entry_, product) && CalcDivide(product, hundred, result);
            break;
        }
    }
    entryInProgress_ = false;
    if (!ok) return false;
    entry_ = result;
    return true;
}

// Performs what is pending on the typed entry and makes it the accumulator.
void CalculatorCore::CompleteEntry() {
    // With no operation pending (the first number), the entry simply becomes the accumulator.
    if (operationPending_ && !Perform()) return SetError();
    accumulator_ = entry_;
    entry_.Clear();
    pointTyped_ = false;
    integerDigits_ = 0;
    fractionDigits_ = 0;
    entryInProgress_ = false;
}

void CalculatorCore::Operator(CalcOperation op) {
    // With no new entry, an operator only replaces the pending one, so 5 + * 2 = multiplies.
    if (entryInProgress_) {
        CompleteEntry();
        if (error_) return;
    }
    operationPending_ = true;
    pending_ = op;
}

void CalculatorCore::Equals() {
    if (entryInProgress_) {
        CompleteEntry();
        if (error_) return;
    }
    // With nothing newly typed, = only drops the pending operation, so repeating it does nothing.
    operationPending_ = false;
}

void CalculatorCore::Backspace() {
    if (!entryInProgress_) return ClearAll();
    // In the fraction, this zeroes the last typed digit; when none is left, the point itself is
    // removed.
    if (pointTyped_) {
        if (fractionDigits_ > 0) {
            --fractionDigits_;
            entry_.digits[CalcRegister::kFractionDigits - 1 - fractionDigits_] = 0;
        } else {
            pointTyped_ = false;
        }
        return;
    }
    for (int i = CalcRegister::kFractionDigits; i < CalcRegister::kDigits - 1; ++i) entry_.digits[i] = entry_.digits[i + 1];
    entry_.digits[CalcRegister::kDigits - 1] = 0;
    if (integerDigits_ > 0) --integerDigits_;
}

void CalculatorCore::Reciprocal() {
    CalcRegister one;
    one.digits[CalcRegister::kFractionDigits] = 1;
    CalcRegister result;
    // Reads the shown value before ClearAll wipes it. The result becomes the accumulator, and a
    // zero value gives Err.
    const CalcRegister shown = Shown();
    ClearAll();
    if (!CalcDivide(one, shown, result)) return SetError();
    accumulator_ = result;
}

void CalculatorCore::SquareRoot() {
    CalcRegister result;
    const CalcRegister shown = Shown();
    ClearAll();
    if (!CalcSquareRoot(shown, result)) return SetError();
    accumulator_ = result;
}

std::string CalculatorCore::ShownValue() const {
    if (error_) return "Err";
    // While typing, every typed fraction digit is shown, so 1.50 stays 1.50.
    return CalcFormat(Shown(), entryInProgress_ ? fractionDigits_ : 0);
}

std::string CalculatorCore::TakeDisplayText() {
    const std::string value = ShownValue();
    // Err is shown once; later calls show the state SetError left.
    error_ = false;
    // Right-aligned with leading spaces; a longer text is returned whole.
    if (static_cast<int>(value.size()) >= kDisplayWidth) return value;
    return std::string(kDisplayWidth - value.size(), ' ') + value;
}

}  // namespace kelvara::app
