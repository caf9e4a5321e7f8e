// One print job written to the parallel port, the way both printing roads
// write it: direct printing (the printer side, on the UI thread) and
// background printing (the parallel-port object, on the printer thread).
// They differ only in where the next action comes from (the printer's
// status read directly, or the registered checkers), in how much one write
// takes (one byte or the rest) and in how they wait and ask; the loop
// itself, with its count of failed writes and the question that ends a run
// of them, is this one. Its answers are the engine's PrintAction values
// (EngineHost.h), which the printer output hands back to the engine.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "terminal/engine/road/RoadPorts.h"

namespace kelvara::devices {

using namespace engine::print_actions;

inline bool KeepsWriting(int action) { return action >= 0 && action % 2 == 0; }

// Failed writes in a row before the operator is asked "打印是否继续?".
constexpr int kFailedPrinterWritesBeforeAsking = 10;

// What one road supplies to the loop.
class IPrinterJobSteps {
public:
    // A PrintAction: write now, wait, or stop with the reason.
    virtual int NextAction() = 0;
    // Writes some of the bytes left; the count taken, 0 when none.
    virtual int Write(const std::uint8_t* bytes, int remaining) = 0;
    // "打印是否继续?" after too many failed writes: kPrintWriteNow to go on,
    // or the odd answer that ends the job (kPrintCancelled for the
    // operator's No, kPrintJobGivenUp for a No that nobody gave).
    virtual int AskContinue() = 0;
    // The first write after the operator chose to go on took bytes: the
    // question is settled.
    virtual void ContinueWentThrough() = 0;
    // The port opened again once the operator chose to go on.
    virtual void Reopen() = 0;
    // The action said wait.
    virtual void Wait() = 0;
    // A write took nothing and the operator is not asked yet.
    virtual void AfterFailedWrite() = 0;

protected:
    ~IPrinterJobSteps() = default;
};

// Writes the job: kPrintDone, kPrintNothingToPrint, the answer to
// "打印是否继续?" that stopped a run of failed writes (kPrintCancelled,
// kPrintJobGivenUp), or the odd action that ended it.
inline int WritePrinterJob(IPrinterJobSteps& steps, const std::uint8_t* data, int length) {
    if (data == nullptr || length <= 0) return kPrintNothingToPrint;
    int failedWrites = 0;  // in a row
    bool wentOnAfterAsking = false;  // and no write has taken bytes since
    int position = 0;
    int action = steps.NextAction();
    while (KeepsWriting(action)) {
        if (action != kPrintWriteNow) {
            steps.Wait();
        } else if (const int taken = steps.Write(data + position, length - position); taken > 0) {
            position += std::min(taken, length - position);
            failedWrites = 0;
            if (std::exchange(wentOnAfterAsking, false)) steps.ContinueWentThrough();
            if (position == length) return kPrintDone;
        } else if (++failedWrites > kFailedPrinterWritesBeforeAsking) {
            failedWrites = 0;
            if (const int answer = steps.AskContinue(); answer != kPrintWriteNow) return answer;
            wentOnAfterAsking = true;
            steps.Reopen();
        } else {
            steps.AfterFailedWrite();
        }
        action = steps.NextAction();
    }
    return action;
}

}  // namespace kelvara::devices
