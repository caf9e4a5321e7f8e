// What the window asks of the engine, in one small interface: the program
// wires the real engine (KelvEngine.h), tests wire a fake. Everything here
// runs on the UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "sessionobjects/settingdata/SessionParams.h"

namespace kelvara::app {

class ITerminalEngine {
public:
    virtual ~ITerminalEngine() = default;

    virtual void Start() = 0;                                  // at frame creation
    virtual SessionParams Record() = 0;                        // the live record
    virtual void ApplyRecord(const SessionParams& record) = 0; // connect, disconnect
    virtual void KeyWord(std::uint16_t keyWord) = 0;           // a translated key
    virtual void SendText(const std::string& gbkBytes) = 0;    // paste
    virtual void NetworkDataArrived(int unit) = 0;             // receive and feed
    virtual int ReadSerial(int unit, std::uint8_t* bytes, int size) = 0;  // COM unit read
    virtual void SerialData(int unit, const std::uint8_t* bytes, int length) = 0;
    virtual void RedrawRows(int first, int last) = 0;
    virtual void RedrawTimedRows() = 0;
    // With the timer: a host that stalls its side of a handshake loses the link.
    virtual void CheckLinkTimeLimits() {}
    virtual void UpdateCaretPosition() = 0;
    virtual int MarkSelection(int row1, int column1, int row2, int column2) = 0;
    virtual int UnmarkSelection(int row1, int column1, int row2, int column2) = 0;
    virtual std::string CopySelectionText(int row1, int column1, int row2, int column2) = 0;
    virtual void CloseTrace() = 0;
    virtual void CloseComUnit0() = 0;
    // The main frame's printer wiring at creation (checker and handler
    // from the record), and the paper-end prompt for its printer-state
    // question: 4 continue, 3 cancel, 9 quit, 5 no prompt.
    virtual void WirePrinterEvents() {}
    virtual int WaitPaperEndDialog() { return 5; }
};

}  // namespace kelvara::app
