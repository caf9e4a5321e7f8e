// The traffic trace of the debug mode: every road's bytes under its tag
// ("KBPRO", "NETPRO", "COMPRO", "TOHOST", "TOLPT", "TOAUXn", "TTY"), into
// the file "data.txt" (mode 1) or out of COM unit 0 (mode 2). A change of
// tag writes "\n[tag]\n" first. The mode is the record's DebugType; with
// mode 0 a valid unlock file on a removable drive turns mode 1 on.
//
// Beside it, the small utilities the device units use: a millisecond wait,
// a yield and two message boxes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/engine/road/RoadPorts.h"

namespace kelvara::engine {

enum TraceMode : std::uint8_t { kTraceOff = 0, kTraceToFile = 1, kTraceToCom = 2 };

// The first line of an unlock file is valid when its first 8 bytes
// decipher (DES, key "Plomrav!") to "mekvarto".
bool IsValidUnlockLine(const std::string& line);

class TrafficTrace final : public ITrafficTrace {
public:
    // `devices` (may be null) carries mode 2's COM unit 0.
    explicit TrafficTrace(IDeviceUnits* devices) : devices_(devices) {}
    ~TrafficTrace() override;
    TrafficTrace(const TrafficTrace&) = delete;
    TrafficTrace& operator=(const TrafficTrace&) = delete;

    // At every engine start. A trace already running in the same mode goes
    // on (a restart after the host set parameters keeps its file).
    void StartTrace(const SessionParams& record) override;
    void TraceTraffic(const char* tag, const void* data, int length) override;
    // When the main frame closes.
    void CloseTrace();

    TraceMode Mode() const { return mode_; }

private:
    TraceMode ModeOf(const SessionParams& record) const;
    bool OpenFile();
    void CloseFile();
    // One record: the tag's header line (empty when the tag is the last
    // one) and the bytes.
    void WriteRecord(std::string_view header, const void* data, int length);

    IDeviceUnits* devices_;
    TraceMode mode_ = kTraceOff;
    std::uint8_t lastAsked_ = kTraceOff;  // the mode the last start asked for
    // The trace file, written without a buffer of ours: each record is on
    // the file when TraceTraffic returns, so a kill or a crash keeps it.
    int fd_ = -1;
    std::string lastTag_;
    bool createFailureShown_ = false;
    bool comOpenedByTrace_ = false;  // mode 2 opened COM unit 0 itself
};

void SleepMilliseconds(std::uint32_t ms);
void YieldTimeSlice();
// "打印是否继续?" with Yes and No: true on Yes.
bool AskContinuePrinting();
// The printing that a Yes to "打印是否继续?" let go on got through: the
// question is settled (a console that answers by itself counts its row of
// answers from nothing again). Safe on any thread.
void ContinuePrintingWentThrough();
void ShowInfoBox(const char* text);

}  // namespace kelvara::engine
