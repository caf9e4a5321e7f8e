/*
 * Checks CalculatorCore against bc as an outside reference: each key sequence goes to a freshly
 * reset calculator, and its display text, with leading spaces cut, is compared with what bc prints
 * for the same computation, rewritten in the calculator's number style. Further tables fix what
 * the display shows while typing, its right-aligned 34-character width, and how overflow, division
 * by zero and the root of a negative value show "Err".
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "terminal/app/CalculatorCore.h"

namespace kelvara::app {
namespace {

// The display is right-aligned, so only leading spaces are cut; an all-space text gives "".
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first);
}

// The value bc prints for `expression` at 18 fraction digits, written as the
// calculator writes numbers (leading 0, no trailing fraction zeros).
std::string BcValue(const std::string& expression) {
    // BC_LINE_LENGTH=0 keeps bc from splitting long results over several lines. The 2>&1 puts bc's
    // errors into the compared text, so a broken expression fails its case instead of comparing
    // empty output.
    const std::string command = "echo 'scale=18; " + expression + "' | BC_LINE_LENGTH=0 bc 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    // A text no display can show, so every case fails visibly when bc cannot be started.
    if (!pipe) return "bc failed";
    std::string out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    // bc writes values below one without the leading zero. The sign is taken off first so the zero
    // lands after it: "-.5" becomes ".5", then "0.5", then "-0.5".
    bool negative = !out.empty() && out[0] == '-';
    if (negative) out.erase(0, 1);
    if (!out.empty() && out[0] == '.') out.insert(0, "0");
    // Zeros are trimmed only when a point is present, so "100" keeps its zeros;
    // "2.500000000000000000" becomes "2.5" and "4.000000000000000000" becomes "4".
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0') out.pop_back();
        if (out.back() == '.') out.pop_back();
    }
    // A negative value that trims down to "0" is written without a sign, as the calculator shows
    // zero.
    if (out == "0") negative = false;
    return (negative ? "-" : "") + out;
}

// A new calculator per row, reset and read once, so no state carries from one table row to the
// next.
std::string RunKeys(const std::string& keys) {
    CalculatorCore calc;
    calc.Reset();
    calc.Feed(keys);
    return Trimmed(calc.TakeDisplayText());
}

struct BcCase {
    const char* keys;        // typed into the calculator
    const char* expression;  // the same computation for bc (left to right)
};

// Expressions are bracketed to follow the calculator's left-to-right order rather than bc's
// precedence: "1+2*3-4/5=" is ((1+2)*3-4)/5 = 1. Percent rows read a%b as a*b/100, so 200%5 gives
// 10, and "2+*3=" expects the second operator to replace the first.
const BcCase kBcCases[] = {
    {"12.5+7.25=", "12.5+7.25"},
    {"3-5=", "3-5"},
    {"2+*3=", "2*3"},
    {"1.5*1.5=", "1.5*1.5"},
    {"10/3=", "10/3"},
    {"2/3*3=", "(2/3)*3"},
    {"7/2=", "7/2"},
    {"0-7/2=", "-7/2"},
    {"0-1.25*4=", "-1.25*4"},
    {"0-5+5=", "-5+5"},
    {"1+2*3-4/5=", "((1+2)*3-4)/5"},
    {"123456789*987654321=", "123456789*987654321"},
    {"0.000000001*0.000000001=", "0.000000001*0.000000001"},
    {"0.000000001*0.0000000001=", "0.000000001*0.0000000001"},
    {"1/7=", "1/7"},
    {"1000000000000000000/3=", "1000000000000000000/3"},
    {"9999999999999999999+0.999999999999999999=", "9999999999999999999+0.999999999999999999"},
    {"5.5-10.25=", "5.5-10.25"},
    {"0-2-3=", "-2-3"},
    {"0-2*3=", "(0-2)*3"},
    {"0-9/4=", "(0-9)/4"},
    {"0-9/4*0-2=", "((0-9)/4)*0-2"},
    {"200%5=", "200*5/100"},
    {"0-200%5=", "-200*5/100"},
    {"3.3%3=", "3.3*3/100"},
    {"5==", "5"},
    {"1.0000=", "1"},
};

TEST(CalculatorCore, KeySequencesGiveWhatBcComputes) {
    for (const BcCase& c : kBcCases) {
        EXPECT_EQ(RunKeys(c.keys), BcValue(c.expression)) << c.keys << " vs bc " << c.expression;
    }
}

TEST(CalculatorCore, SquareRootGivesWhatBcComputes) {
    const struct {
        const char* keys;
        const char* bc;
    } cases[] = {{"2", "sqrt(2)"}, {"16", "sqrt(16)"}, {"0.0004", "sqrt(0.0004)"},
                 {"1234567890123456789", "sqrt(1234567890123456789)"}, {"0", "0"}, {"10+6=", "sqrt(16)"}};
    for (const auto& c : cases) {
        CalculatorCore calc;
        calc.Reset();
        calc.Feed(c.keys);
        calc.SquareRoot();
        EXPECT_EQ(Trimmed(calc.TakeDisplayText()), BcValue(c.bc)) << c.keys;
    }
}

TEST(CalculatorCore, ReciprocalKeepsTheSignOfTheShownValue) {
    const struct {
        const char* keys;
        const char* bc;
    } cases[] = {{"4", "1/4"}, {"3", "1/3"}, {"0-8=", "1/-8"}, {"0.5", "1/0.5"}};
    for (const auto& c : cases) {
        CalculatorCore calc;
        calc.Reset();
        calc.Feed(c.keys);
        calc.Reciprocal();
        EXPECT_EQ(Trimmed(calc.TakeDisplayText()), BcValue(c.bc)) << c.keys;
    }
}

struct DisplayCase {
    const char* what;
    const char* keys;
    const char* shown;
};

const DisplayCase kDisplayCases[] = {
    {"opening shows a blank", "", "0"},
    {"a typed point alone does not show", "1.", "1"},
    {"typed fraction zeros stay while typing", "1.50", "1.50"},
    {"a result drops trailing zeros", "1.50=", "1.5"},
    {"19 integer digits can be typed, the 20th is refused", "123456789012345678901", "1234567890123456789"},
    {"the 19th fraction digit is refused, not moved into the integer part",
     "0.1234567890123456789", "0.123456789012345678"},
    {"backspace removes the last fraction digit", "1.5\x0e", "1"},
    {"second backspace forgets the point, digits go to the integer part", "1.5\x0e\x0e" "2", "12"},
    {"third backspace removes the integer digit", "1.5\x0e\x0e\x0e", "0"},
    {"backspace with no entry clears all", "7+\x0e" "3=", "3"},
    {"a new operator replaces the pending one", "8-/2=", "4"},
    {"enter is equals", "4*5\x0d", "20"},
    {"unknown keys are ignored", "4a*b5x=", "20"},
};

TEST(CalculatorCore, DisplayFollowsTheTyping) {
    for (const DisplayCase& c : kDisplayCases) {
        EXPECT_EQ(RunKeys(c.keys), c.shown) << c.what;
    }
}

TEST(CalculatorCore, DisplayIsRightAlignedIn34Characters) {
    CalculatorCore calc;
    calc.Reset();
    calc.Feed("42");
    const std::string text = calc.TakeDisplayText();
    EXPECT_EQ(text.size(), 34u);
    // Two digits in 34 characters take positions 32 and 33, behind 32 spaces.
    EXPECT_EQ(text.substr(32), "42");
}

struct ErrorCase {
    const char* what;
    const char* keys;
};

TEST(CalculatorCore, OverflowAndDivisionByZeroShowErrOnceThenZero) {
    const ErrorCase cases[] = {
        {"division by zero", "1/0="},
        {"sum needs a 20th integer digit", "9999999999999999999+1="},
        {"product needs a 20th integer digit", "9999999999*9999999999="},
        {"quotient needs a 20th integer digit", "1000000000000000000/0.01="},
        {"chained: error during an operator", "9999999999999999999*10+"},
    };
    for (const ErrorCase& c : cases) {
        CalculatorCore calc;
        calc.Reset();
        calc.Feed(c.keys);
        // The first read takes the error and the second already gives "0"; a following "2+2="
        // shows 4, so the calculator works again after the error.
        EXPECT_EQ(Trimmed(calc.TakeDisplayText()), "Err") << c.what;
        EXPECT_EQ(Trimmed(calc.TakeDisplayText()), "0") << c.what;
        calc.Feed("2+2=");
        EXPECT_EQ(Trimmed(calc.TakeDisplayText()), "4") << c.what;
    }
}

TEST(CalculatorCore, SquareRootOfANegativeValueIsAnError) {
    CalculatorCore calc;
    calc.Reset();
    calc.Feed("0-4=");
    calc.SquareRoot();
    EXPECT_EQ(Trimmed(calc.TakeDisplayText()), "Err");
    // A typed 0 followed by the reciprocal is a division by zero, which must show "Err" too.
    calc.Feed("0");
    calc.Reciprocal();
    EXPECT_EQ(Trimmed(calc.TakeDisplayText()), "Err");
}

}  // namespace
}  // namespace kelvara::app
