// The whole program on one session of a test data folder: start-up from the
// connection key, the real engine behind a shown main frame and the UI
// bridge; taken down in the order the program ends.
#pragma once

#include <QApplication>

#include <memory>
#include <string>

#include "platform/InstanceLock.h"
#include "platform/MessageBox.h"
#include "platform/UiBridge.h"
#include "platform/qt/QtUiBridge.h"
#include "terminal/app/KelvEngine.h"
#include "terminal/app/MainFrame.h"
#include "terminal/app/Startup.h"
#include "terminal/engine/session/Engine.h"
#include "terminal/engine/core/Screen.h"

namespace kelvara::app {

class RunningTerminal {
public:
    explicit RunningTerminal(const char* connectionKey) : scopedSink_(&sink) {
        const StartupResult startup = RunStartup(connectionKey, lock_);
        if (startup.outcome != StartupOutcome::kRun) {
            return;
        }
        CMainFrame::Options options;
        options.taskName = startup.taskName;
        frame = new CMainFrame(&engine, options);
        bridge_ = std::make_unique<platform::QtUiBridge>(frame);
        platform::SetUiBridge(bridge_.get());
        engine.Wire(frame->View(), [] {}, [] {});
        started_ = frame->Create();
        frame->resize(900, 700);
        frame->show();
        QApplication::processEvents();
    }

    ~RunningTerminal() {
        delete frame;
        if (bridge_ != nullptr) {
            bridge_->Close();
        }
        engine.Shutdown();
        platform::SetUiBridge(nullptr);
    }

    RunningTerminal(const RunningTerminal&) = delete;
    RunningTerminal& operator=(const RunningTerminal&) = delete;

    bool Started() const { return started_; }

    // The low bytes of the first `columns` cells of `row`.
    std::string RowText(int row, int columns) {
        std::string text;
        for (int column = 1; column <= columns; ++column) {
            text += static_cast<char>(engine::CellAt(engine.Engine().screen, row, column)->code & 0xFF);
        }
        return text;
    }

    platform::RecordingMessageSink sink;
    KelvEngine engine;
    CMainFrame* frame = nullptr;

private:
    platform::ScopedMessageSink scopedSink_;
    platform::InstanceLock lock_;
    std::unique_ptr<platform::QtUiBridge> bridge_;
    bool started_ = false;
};

}  // namespace kelvara::app
