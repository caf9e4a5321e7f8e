// The process-wide application object the printer side reaches the main
// window through, and the paper-end prompt it may show.
#pragma once

#include <atomic>

class QWidget;

namespace Tessaro {

// The printer side as the main window sees it when the program closes.
class IPrinterSide {
public:
    virtual ~IPrinterSide() = default;
    // True while the printer thread is inside a job run (it may still ask
    // for the printer's state).
    virtual bool InJobRun() = 0;
    // The paper-end prompt is showing.
    virtual bool PaperEndPromptVisible() = 0;
    // Ends the paper-end prompt with the quit answer.
    virtual void EndPaperEndPromptForQuit() = 0;
};

class CApplicationObject {
public:
    // Made on first use; never destroyed before the process ends, since the
    // printer thread may still call it.
    static CApplicationObject& Instance();
    static void CreateInstance();
    virtual ~CApplicationObject() = default;

    void SetMainWindow(QWidget* window) { mainWindow_.store(window); }
    QWidget* GetMainWindow() const { return mainWindow_.load(); }

    void SetPrinterSide(IPrinterSide* side) { printerSide_.store(side); }
    IPrinterSide* GetPrinterSide() const { return printerSide_.load(); }
    bool IsPaperEndDialogVisible() const;

private:
    CApplicationObject() = default;
    std::atomic<QWidget*> mainWindow_{nullptr};
    std::atomic<IPrinterSide*> printerSide_{nullptr};
};

}  // namespace Tessaro
