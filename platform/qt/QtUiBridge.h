// The worker-to-UI bridge over Qt's event loop. A blocking call queues the
// work on the UI thread and waits for its answer; when the UI object is
// destroyed or the loop has ended, the queued work is dropped and the waiting
// worker gets the preset "stop" answer instead of waiting forever.
#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "platform/UiBridge.h"

namespace kelvara::platform {

class QtUiBridge final : public IUiBridge {
public:
    // Made on the UI thread; the work runs in the thread of `uiObject` (the
    // main window), or of an object of its own when none is given. The
    // bridge closes when that object is destroyed or the application quits.
    explicit QtUiBridge(QObject* uiObject = nullptr);
    ~QtUiBridge() override;
    QtUiBridge(const QtUiBridge&) = delete;
    QtUiBridge& operator=(const QtUiBridge&) = delete;

    int CallBlocking(std::function<int()> work, int answerWhenGone) override;
    void Post(std::function<void()> work) override;

    // No more work runs; every waiting worker is answered at once.
    void Close();
    bool IsClosed() const;
    // Workers inside a blocking call (waiting, or leaving after the answer).
    int CallsInFlight() const;

    struct PendingCall;

private:
    bool OnUiThread() const;
    void Forget(const std::shared_ptr<PendingCall>& call);

    std::unique_ptr<QObject> ownContext_;
    QPointer<QObject> context_;
    QThread* uiThread_ = nullptr;  // fixed at construction: workers may ask while the window goes
    QMetaObject::Connection destroyedConnection_;
    QMetaObject::Connection quitConnection_;
    mutable std::mutex mutex_;
    bool closed_ = false;
    std::set<std::shared_ptr<PendingCall>> pending_;
    int callsInFlight_ = 0;
    std::condition_variable allLeft_;  // the destructor waits for callsInFlight_ == 0
};

}  // namespace kelvara::platform
