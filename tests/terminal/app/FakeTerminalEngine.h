// An engine stand-in for window tests: records what the window asked.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "terminal/app/TerminalEngine.h"

namespace kelvara::app::testing {

// Each override either counts or records its call in a public field, or answers from a field the
// test presets, so a test can check what the window asked for.
class FakeTerminalEngine : public ITerminalEngine {
public:
    void Start() override { ++starts; }
    SessionParams Record() override { return record; }
    // Keeps every applied record in order and makes the last one what Record returns next.
    void ApplyRecord(const SessionParams& next) override {
        applied.push_back(next);
        record = next;
    }
    void KeyWord(std::uint16_t keyWord) override { keyWords.push_back(keyWord); }
    // Appends, so several sends in one test read back as one joined string.
    void SendText(const std::string& bytes) override { sent += bytes; }
    void NetworkDataArrived(int unit) override { dataUnits.push_back(unit); }
    // Hands out at most `size` bytes from the front of serialWaiting and drops them, ignoring the
    // unit. With 5 bytes waiting and size 3, the first call gives 3, the next gives 2, and any
    // after that give 0.
    int ReadSerial(int, std::uint8_t* bytes, int size) override {
        const int count = std::min(size, static_cast<int>(serialWaiting.size()));
        std::copy(serialWaiting.begin(), serialWaiting.begin() + count, bytes);
        serialWaiting.erase(0, static_cast<std::size_t>(count));
        return count;
    }
    // Logs the unit and appends the bytes, so data from several units ends up joined in
    // serialReceived.
    void SerialData(int unit, const std::uint8_t* bytes, int length) override {
        serialUnits.push_back(unit);
        serialReceived.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    }
    void RedrawRows(int first, int last) override { redraws.emplace_back(first, last); }
    void RedrawTimedRows() override { ++timedRedraws; }
    void UpdateCaretPosition() override { ++caretUpdates; }
    // Both selection calls answer markAnswer whatever the coordinates, and only unmarking is
    // counted.
    int MarkSelection(int, int, int, int) override { return markAnswer; }
    int UnmarkSelection(int, int, int, int) override {
        ++unmarks;
        return markAnswer;
    }
    std::string CopySelectionText(int, int, int, int) override { return selectionText; }
    void CloseTrace() override { ++traceCloses; }
    void CloseComUnit0() override { ++comCloses; }
    void WirePrinterEvents() override { ++printerWirings; }
    int WaitPaperEndDialog() override {
        ++paperEndPrompts;
        return paperEndAnswer;
    }

    SessionParams record{};
    std::vector<SessionParams> applied;
    std::vector<std::uint16_t> keyWords;
    std::string sent;
    // The test fills this before a read; ReadSerial consumes it from the front.
    std::string serialWaiting;
    std::string serialReceived;
    std::vector<int> serialUnits;
    std::vector<int> dataUnits;
    std::vector<std::pair<int, int>> redraws;
    std::string selectionText;
    int starts = 0, timedRedraws = 0, caretUpdates = 0, unmarks = 0, traceCloses = 0, comCloses = 0;
    // The answer both selection calls give; a test may set it.
    int markAnswer = 3;
    int printerWirings = 0, paperEndPrompts = 0;
    int paperEndAnswer = 4;  // the operator continues
};

}  // namespace kelvara::app::testing
